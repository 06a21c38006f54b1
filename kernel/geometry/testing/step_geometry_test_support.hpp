/*
 * Builds fixed sample curves and surfaces, each wrapped in the common Curve or Surface type, and
 * compares computed vectors with expected ones. Surface builders nest the concrete shape in its
 * elementary or swept family first; the swept ones take a curve, by default the cubic. Quadrics,
 * torus and revolution also take an orientation flag and a matrix, which defaults to the tilted
 * placement. Nothing is shared or cached: every call builds its result anew.
 */
#pragma once
// Imported curves and surfaces shared by the step_*_test.cpp files, and a
// relative closeness check (included by tests only).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry::step_geometry::testing {

inline constexpr double kPi = std::numbers::pi;

using geometry::testing::central_difference;

// A rotation, a uniform scale by 1.5 and a translation: affine, so that the
// linear part maps derivatives exactly.
inline Matrix4 placement() { return geometry::testing::tilted_placement(); }

inline Curve line(Point3 p0, Point3 p1) { return Curve(Line<Point3>{p0, p1}); }

inline Curve conic(ConicKind kind, double start, double end, bool orientation,
                   const Matrix4& m = Matrix4::identity()) {
  return Curve(Conic{TrimmedCurve<ConicKind>{kind, {start, end}}, m, orientation});
}

// A clamped cubic through five points in space.
inline Curve cubic() {
  // Nine knots match five control points of degree 3 (5 + 3 + 1). The single knot at 0.4 leaves
  // two continuous derivatives there, so a third-derivative difference must not straddle it.
  return Curve(BsplineCurve<Point3>(
      KnotVec::from_vec({0.0, 0.0, 0.0, 0.0, 0.4, 1.0, 1.0, 1.0, 1.0}),
      {{0.0, 0.0, 0.0}, {1.0, 2.0, 0.5}, {2.0, 2.5, -0.5}, {3.0, 1.0, 1.0}, {4.0, 0.0, 0.0}}));
}

// A rational quadratic with unequal weights (not a conic).
inline Curve rational() {
  // Coordinates are already multiplied by the weight: {2, 4, 1, 2} stands for the point (1, 2,
  // 0.5). At the single knot 0.5 the second derivative may jump.
  return Curve(NurbsCurve<Vector4>(KnotVec::from_vec({0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0}),
                                   {{0.0, 0.0, 0.0, 1.0},
                                    {2.0, 4.0, 1.0, 2.0},
                                    {1.5, 0.5, 3.0, 0.5},
                                    {6.0, 0.0, 0.0, 3.0}}));
}

inline Surface plane() {
  return Surface(ElementarySurface(Plane{{1.0, 0.0, 0.0}, {3.0, 1.0, 0.0}, {1.0, 0.5, 2.0}}));
}

inline Surface sphere(bool orientation, const Matrix4& m = placement()) {
  return Surface(ElementarySurface(SphereSurface{Sphere{{0.5, -1.0, 2.0}, 2.0}, m, orientation}));
}

inline RevolvedLine slanted_line() {
  // The radius about the z axis grows from 1 to 2 over the height 3, so the apex at z = −3 lies
  // outside the segment.
  return RevolvedLine{Line<Point3>{{1.0, 0.0, 0.0}, {2.0, 0.0, 3.0}}, {0.0, 0.0, 0.0},
                      Vector3(0.0, 0.0, 1.0)};
}

inline Surface cylinder(bool orientation, const Matrix4& m = placement()) {
  const RevolvedLine upright{Line<Point3>{{2.0, 0.0, 0.0}, {2.0, 0.0, 5.0}}, {0.0, 0.0, 0.0},
                             Vector3(0.0, 0.0, 1.0)};
  return Surface(ElementarySurface(CylinderSurface{{upright, m, orientation}}));
}

inline Surface cone(bool orientation, const Matrix4& m = placement()) {
  return Surface(ElementarySurface(ConeSurface{{slanted_line(), m, orientation}}));
}

inline Surface torus(bool orientation, const Matrix4& m = placement()) {
  return Surface(ElementarySurface(TorusSurface{Torus{{1.0, 1.0, 0.0}, 3.0, 1.0}, m, orientation}));
}

inline Surface extrusion(Curve curve = cubic()) {
  return Surface(SweptSurface(ExtrusionSurface{std::move(curve), Vector3(0.5, -1.0, 2.0)}));
}

inline Surface revolution(bool orientation, Curve curve = cubic(), const Matrix4& m = placement()) {
  // The default cubic has no control point below y = 0 and the axis runs in the plane y = −1, so
  // the curve stays at least 1 away and the surface has no pole.
  return Surface(SweptSurface(RevolutionSurface{
      RevolvedCurve{std::move(curve), {0.0, -1.0, 0.0}, core::normalize(Vector3(1.0, 0.0, 1.0))},
      m, orientation}));
}

inline std::vector<std::vector<Point3>> grid3() {
  // The outer index steps x and the inner one y; nurbs_surface() relies on this 3 × 3 shape.
  return {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.5}, {0.0, 2.0, 0.0}},
          {{1.0, 0.0, 1.0}, {1.0, 1.0, 2.0}, {1.0, 2.0, 1.0}},
          {{2.0, 0.0, 0.0}, {2.0, 1.0, -0.5}, {2.0, 2.0, 0.5}}};
}

inline Surface bspline_surface() {
  return Surface(BsplineSurface<Point3>(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), grid3()));
}

// The grid of bspline_surface() with weights between 0.5 and 3.
inline Surface nurbs_surface() {
  const double weights[3][3] = {{1.0, 2.0, 0.5}, {1.5, 3.0, 1.0}, {0.7, 1.0, 2.5}};
  std::vector<std::vector<Vector4>> rows;
  const auto points = grid3();
  for (std::size_t i = 0; i < 3; ++i) {
    rows.emplace_back();
    for (std::size_t j = 0; j < 3; ++j) rows[i].push_back(core::to_homogeneous(points[i][j], weights[i][j]));
  }
  return Surface(NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), std::move(rows)));
}

// Every coordinate of a − b within tol·(1 + largest coordinate of b).
inline ::testing::AssertionResult near(const Vector3& a, const Vector3& b, double tol) {
  // Only b sets the scale, so the expected value belongs second. For b = (0, 3, −4) and tol 1e-6
  // each coordinate may differ by 5e-6.
  const double scale = 1.0 + std::fmax(std::fabs(b.x), std::fmax(std::fabs(b.y), std::fabs(b.z)));
  for (std::size_t i = 0; i < 3; ++i) {
    // Written as a negated ≤ so that a NaN difference fails; a plain > would let it pass.
    if (!(std::fabs(a[i] - b[i]) <= tol * scale)) {
      return ::testing::AssertionFailure()
             << "[" << a.x << ", " << a.y << ", " << a.z << "] vs [" << b.x << ", " << b.y << ", "
             << b.z << "]";
    }
  }
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult near(const Point3& a, const Point3& b, double tol) {
  return near(a.to_vec(), b.to_vec(), tol);
}

}  // namespace vantorel::kernel::geometry::step_geometry::testing
