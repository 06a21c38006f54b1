#pragma once
// Helpers shared by the step_*.cpp files of this folder (not a public header).
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry::step_geometry::detail {

using core::Overloaded;

inline constexpr std::size_t kMaxOrder = core::kMaxDerivativeOrders - 1;

[[noreturn]] inline void panic_unbounded() { base::panic("Parameter range is unbounded."); }
[[noreturn]] inline void panic_order_too_high() {
  base::panic("the order of derivation must be under 32.");
}
[[noreturn]] inline void panic_too_long_iterator() {
  core::derivatives_detail::panic_too_long_iterator();
}

// The curve inside any number of SurfaceCurve wrappers (a loop: wrappers
// can be nested deeply in a file).
inline const Curve& unwrap_surface_curves(const Curve& curve) {
  const Curve* c = &curve;
  while (const auto* sc = std::get_if<SurfaceCurve>(&c->kind)) c = &*sc->curve_3d;
  return *c;
}

// Entry n of a derivative array that must hold it (an index fault otherwise).
inline Vector3 held_entry(const core::CurveDerivatives<Vector3>& d, std::size_t n) {
  const std::span<const Vector3> valid = d.valid();
  return base::checked_at(valid, n);
}

// ---- B-spline kinds: degree and range from the knot and control-point counts.

// knots − points − 1. A knot vector not longer than the control points is
// outside the contract and stops at the knot index it would need.
inline std::size_t spline_degree(const KnotVec& knots, std::size_t points) {
  base::checked_index(points, knots.len());
  return knots.len() - points - 1;
}

// (knot[p], knot[n]) of a polynomial B-spline.
template <class Spline>
std::pair<double, double> bspline_range(const Spline& curve) {
  const KnotVec& knots = curve.knot_vec();
  const std::size_t n = curve.control_points().size();
  return {knots[spline_degree(knots, n)], knots[n]};
}

// ---- Conic: the unit conic's parameter and its placed point and derivatives.

inline double conic_parameter(const Conic& conic, double t) {
  return conic.entity_parameter(t, conic.entity.range.first, conic.entity.range.second);
}

inline Point3 conic_point(const Conic& conic, double t) {
  const Vector2 xy = unit_conic_derivative(conic.entity.curve, 0, conic_parameter(conic, t));
  return place_point(conic.transform, Point3(xy.x, xy.y, 0.0));
}

// Order k ≥ 1: the linear part of the placement applied to the unit conic's
// k-th derivative, times (−1)^k when the parameter runs backwards.
inline Vector3 conic_derivative(const Conic& conic, std::size_t k, double t) {
  const Vector2 xy = unit_conic_derivative(conic.entity.curve, k, conic_parameter(conic, t));
  const Vector3 d = place_vector(conic.transform, Vector3(xy.x, xy.y, 0.0));
  return (!conic.orientation && k % 2 == 1) ? -d : d;
}

// ---- Polyline: one parameter unit per segment.

inline std::size_t segment_index(double t) {
  return base::saturating_cast<std::size_t>(std::floor(t));
}

inline Point3 polyline_point(const std::vector<Point3>& p, double t) {
  const std::size_t n = p.size();
  if (n == 0) return Point3::origin();
  if (t <= 0.0) return p[0];
  if (t + 1.0 >= static_cast<double>(n)) return p[n - 1];
  const std::size_t i = segment_index(t);
  if (i + 1 >= n) return p[n - 1];  // only a NaN t on a one-point polyline gets here
  return p[i] + (p[i + 1] - p[i]) * (t - static_cast<double>(i));
}

// The raw segment vector; zero outside [0, n − 1] and for fewer than two
// points. At t = n − 1 it is the last segment's vector.
inline Vector3 polyline_tangent(const std::vector<Point3>& p, double t) {
  const std::size_t n = p.size();
  if (t < 0.0 || n < 2 || t + 1.0 > static_cast<double>(n)) return Vector3::zero();
  const std::size_t i = segment_index(t);
  if (i + 1 >= n) return p[n - 1] - p[n - 2];
  return p[i + 1] - p[i];
}

// ---- rational curves: the homogeneous derivative of order k (degenerate
// knots handled by the B-spline: first control point or zero, then zeros).
inline Vector4 homogeneous(const NurbsCurve<Vector4>& c, std::size_t k, double t) {
  return c.non_rationalized().derivative_of_order(k, t);
}

}  // namespace vantorel::kernel::geometry::step_geometry::detail
