#pragma once
// Surfaces of revolution and circles on them, shared by the straight
// parameter-curve, coincidence and domain projection tests (tests only).
#include <cmath>
#include <vector>

#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry::testing {

inline constexpr double kHalfRoot2 = 0.7071067811865476;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kHalfPi = 1.5707963267948966;

// A bulging quadratic profile in the xz half-plane, from (1, 0, 0) at t = 0
// to (1.2, 0, 1) at t = 1, never touching the z axis.
inline BsplineCurve<Point3> bulging_profile() {
  return BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{1, 0, 0}, {1.6, 0, 0.5}, {1.2, 0, 1}});
}

// The profile turned about the z axis by `angle` (still a polynomial curve).
inline BsplineCurve<Point3> turned_profile(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<Point3> points;
  for (const Point3& p : bulging_profile().control_points())
    points.push_back({c * p.x - s * p.y, s * p.x + c * p.y, p.z});
  return BsplineCurve<Point3>(KnotVec::bezier_knots(2), points);
}

inline RevolutedCurve bulging_revolution(bool orientation,
                                         const Matrix4& placement = Matrix4::identity()) {
  return RevolutedCurve{
      RevolutionSurface{Curve(bulging_profile()), Revolution{{0, 0, 0}, {0, 0, 1}}}, placement,
      orientation};
}

// The same curve run backwards: inverted knots, control points reversed.
inline BsplineCurve<Point3> reversed(const BsplineCurve<Point3>& c) {
  KnotVec knots = c.knot_vec();
  knots.invert();
  return BsplineCurve<Point3>(knots, {c.control_points().rbegin(), c.control_points().rend()});
}

// Counter-clockwise arc about the z axis at radius r and height z, from
// angle 0 over a quarter (quadratic, three control points) or the whole
// turn (the nine-point unit circle scaled).
inline NurbsCurve<Vector4> quarter_circle(double r, double z) {
  const double h = kHalfRoot2;
  return NurbsCurve<Vector4>(KnotVec::bezier_knots(2),
                             {{r, 0, z, 1}, {r * h, r * h, z * h, h}, {0, r, z, 1}});
}

inline NurbsCurve<Vector4> full_circle(double r, double z) {
  const double h = kHalfRoot2;
  const std::vector<Vector4> unit = {{1, 0, 0, 1},  {h, h, 0, h},  {0, 1, 0, 1},
                                     {-h, h, 0, h}, {-1, 0, 0, 1}, {-h, -h, 0, h},
                                     {0, -1, 0, 1}, {h, -h, 0, h}, {1, 0, 0, 1}};
  std::vector<Vector4> points;
  for (const Vector4& p : unit) points.push_back({p.x * r, p.y * r, z * p.w, p.w});
  return NurbsCurve<Vector4>(
      KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}), points);
}

}  // namespace vantorel::kernel::geometry::testing
