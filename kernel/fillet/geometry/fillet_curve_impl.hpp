#pragma once
// Pieces of the fillet-curve evaluation shared inside kernel/fillet.
// Notation: A(k) the k-th homogeneous derivative of a rational curve, X(k)
// its first three components and w(k) its weight; C = X/w,
// C′ = (X′·w − X·w′)/w², C″ = X″/w − 2·w′·X′/w² + (2·w′²/w³ − w″/w²)·X.
#include <optional>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/fillet/geometry/intersection_search.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"

namespace vantorel::kernel::fillet::detail {

struct CurveJet {
  Point3 point;
  Vector3 first, second;
};

// C, C′ and C″ of a rational curve at t. A curve whose first and last knots
// are exactly equal gives its first control point and zero derivatives.
CurveJet rational_jet(const RationalCurve& curve, double t);

// The intersection point near the leader point `p` with leader tangent
// `tangent`: the normal-plane projection, else the joint search from `p`.
std::optional<IntersectionPoint> locate(const IntersectionCurve& curve, const Point3& p,
                                        const Vector3& tangent);

// True where the unit normals of the two surfaces at the found parameters
// are parallel within kTangentBound.
bool surfaces_tangent_at(const IntersectionCurve& curve, const IntersectionPoint& at);

// The intersection curve's first derivative at the found point `at`, from
// the leader's point l, derivative l1 and second derivative l2: W·a with
// W = N0 × N1 and a = (|l1|² − (Q − l)·l2)/(l1·W); l1 where the surfaces
// are tangent or where l1·W = 0 leaves a without a finite value.
Vector3 derivative_at(const IntersectionCurve& curve, const IntersectionPoint& at, const Point3& l,
                      const Vector3& l1, const Vector3& l2);

}  // namespace vantorel::kernel::fillet::detail
