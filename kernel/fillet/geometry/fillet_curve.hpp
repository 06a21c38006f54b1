#pragma once
// The edge curves of the fillet engine's NURBS-form shell. A FilletCurve is
// one of three kinds, each with its natural parameter range:
//   NurbsCurve<Vector4>  a rational curve, (first knot, last knot);
//   ParameterCurve       the straight segment p0 → p1 in the (u, v) plane of
//                        a rational surface, C(t) = S(p0 + t·(p1 − p0)), [0, 1];
//   IntersectionCurve    the curve where two rational surfaces meet, led by a
//                        ParameterCurve that lends it its parameter, [0, 1].
// Copies are deep (surfaces and control grids are duplicated), so a copy
// taken under an edge's lock can be evaluated without holding the lock.
#include <cstddef>
#include <utility>
#include <variant>

#include "kernel/core/derivatives.hpp"
#include "kernel/geometry/box.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::fillet {

using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;
using core::Vector4;
using geometry::NurbsSurface;
using RationalCurve = geometry::NurbsCurve<Vector4>;

struct ParameterCurve {
  NurbsSurface surface;
  Point2 p0, p1;

  // p0 + t·(p1 − p0).
  Point2 parameter_at(double t) const;
  // The surface point at (u, v): homogeneous value divided by its weight.
  Point3 surface_point(const Point2& uv) const;
  Point3 evaluate(double t) const;
  // S_u·Δu + S_v·Δv, from the homogeneous partials by the quotient rule.
  Vector3 derivative(double t) const;
  // S_uu·Δu² + 2·S_uv·Δu·Δv + S_vv·Δv².
  Vector3 second_derivative(double t) const;
  // The point and the derivatives up to order n (n ≤ 31), by the chain rule
  // over the surface's rational partials.
  core::CurveDerivatives<Vector3> derivatives(std::size_t n, double t) const;
};

struct IntersectionCurve {
  geometry::Box<NurbsSurface> surface0, surface1;
  ParameterCurve leader;

  IntersectionCurve(NurbsSurface s0, NurbsSurface s1, ParameterCurve lead)
      : surface0(std::move(s0)), surface1(std::move(s1)), leader(std::move(lead)) {}

  // Within 1e-6 of 0 or 1: the leader's end point exactly. Otherwise the
  // leader point brought onto both surfaces in the leader's normal plane,
  // else by the joint search from the leader point, else the leader point.
  Point3 evaluate(double t) const;
  // The direction in which the two surfaces meet, scaled so that it moves
  // with the leader's parameter; the leader's derivative where no point is
  // found or the surfaces are tangent (|N0 × N1| < 1e-5 − 1 ulp).
  Vector3 derivative(double t) const;
  // The second derivative used by the curve-intersection Newton search.
  Vector3 second_derivative(double t) const;
};

struct FilletCurve {
  using Kind = std::variant<RationalCurve, ParameterCurve, IntersectionCurve>;
  Kind kind;

  // Implicit, so that any kind stands where a FilletCurve is expected.
  FilletCurve(RationalCurve c) : kind(std::move(c)) {}
  FilletCurve(ParameterCurve c) : kind(std::move(c)) {}
  FilletCurve(IntersectionCurve c) : kind(std::move(c)) {}

  Point3 evaluate(double t) const;
  Vector3 derivative(double t) const;
  Vector3 second_derivative(double t) const;
  // (first knot, last knot) for a rational curve, (0, 1) otherwise.
  std::pair<double, double> parameter_range() const;
  // The same curve run the other way: knots mirrored within their range and
  // control points reversed; for the other kinds the segment's ends (the
  // leader's, for an intersection curve) exchanged.
  FilletCurve inverse() const;
  // Splits at t: this curve keeps the part before t, the part after t is
  // returned. Rational curves by knot insertion (both parts keep their knot
  // values); segments at p0 + t·(p1 − p0), both parts over [0, 1] again.
  FilletCurve cut(double t);
};

}  // namespace vantorel::kernel::fillet
