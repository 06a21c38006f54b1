/*
 * Builds small STEP curves and surfaces from a few numbers, so that a test can state its input in
 * one call. Each helper wraps a plain shape in the types of step_geometry; a surface passes
 * through ElementarySurface or SweptSurface on its way to Surface. The curves made here can be fed
 * to the revolution and extrusion helpers. A matrix or orientation flag is stored beside the
 * shape, not applied to its points here.
 */
#pragma once
// Imported curves and surfaces shared by the io tests (included by tests only).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::io::step_testing {

namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::BsplineCurve;
using geometry::BsplineSurface;
using geometry::KnotVec;
using geometry::Line;
using geometry::NurbsCurve;
using geometry::NurbsSurface;
using geometry::Plane;
using geometry::Polyline;
using geometry::Sphere;
using geometry::Torus;
using geometry::TrimmedCurve;
using geometry::UvCurve;

inline constexpr double kPi = std::numbers::pi;
// Centre of both the sphere and the torus below. Its coordinates differ and none is zero, so
// swapping or dropping one moves the shape.
inline constexpr Point3 kCenter{0.5, -1.0, 2.0};

using geometry::testing::expect_near;

// A rotation, a uniform scale by 1.5 and a translation.
inline Matrix4 placement() { return geometry::testing::tilted_placement(); }

inline sg::Curve line_curve(Point3 p0, Point3 p1) { return sg::Curve(Line<Point3>{p0, p1}); }

inline sg::Curve conic_curve(sg::ConicKind kind, double t0, double t1, bool orientation,
                             const Matrix4& m = Matrix4::identity()) {
  return sg::Curve(sg::Conic{TrimmedCurve<sg::ConicKind>{kind, {t0, t1}}, m, orientation});
}

inline sg::Surface plane_surface(Point3 o = {0, 0, 0}, Point3 p = {1, 0, 0}, Point3 q = {0, 1, 0}) {
  return sg::Surface(sg::ElementarySurface(Plane{o, p, q}));
}

inline sg::Surface sphere_surface(double radius, bool orientation,
                                  const Matrix4& m = Matrix4::identity()) {
  return sg::Surface(sg::ElementarySurface(sg::SphereSurface{Sphere{kCenter, radius}, m, orientation}));
}

inline sg::Surface torus_surface(double large, double small, bool orientation,
                                 const Matrix4& m = Matrix4::identity()) {
  return sg::Surface(
      sg::ElementarySurface(sg::TorusSurface{Torus{kCenter, large, small}, m, orientation}));
}

// The line p0 → p1 revolved about the axis through the origin.
inline sg::Surface cylinder_surface(Point3 p0, Point3 p1, Vector3 axis, bool orientation,
                                    const Matrix4& m = Matrix4::identity()) {
  // The axis passes through the origin, and the radius is constant only when p0 → p1 is parallel
  // to it, which is not checked here: about z, (2, 0, 0) to (2, 0, 5) gives radius 2.
  sg::CylinderSurface cylinder;
  cylinder.entity = sg::RevolvedLine{Line<Point3>{p0, p1}, {0, 0, 0}, axis};
  cylinder.transform = m;
  cylinder.orientation = orientation;
  return sg::Surface(sg::ElementarySurface(cylinder));
}

// The curve revolved about the z axis through the origin.
inline sg::Surface revolution_surface(sg::Curve curve, bool orientation,
                                      const Matrix4& m = Matrix4::identity()) {
  return sg::Surface(sg::SweptSurface(
      sg::RevolutionSurface{sg::RevolvedCurve{std::move(curve), {0, 0, 0}, {0, 0, 1}}, m,
                            orientation}));
}

inline sg::Surface extrusion_surface(sg::Curve curve, Vector3 direction) {
  return sg::Surface(sg::SweptSurface(sg::ExtrusionSurface{std::move(curve), direction}));
}

// Clamped, degree min(n, 4) − 1 in each direction, a wavy grid over [0, 1]².
inline BsplineSurface<Point3> bspline_grid(std::size_t nu, std::size_t nv) {
  // Knots for n control points: order zeros, n − order evenly spaced interior knots, then order
  // ones, n + order in all. For n = 6 the order is 4 and the interior knots are 1/3 and 2/3; for n
  // ≤ 4 there are none, which leaves a single span.
  const auto knots = [](std::size_t n) {
    const std::size_t order = std::min<std::size_t>(n, 4);
    std::vector<double> k(order, 0.0);
    for (std::size_t i = 1; i + order <= n; ++i) k.push_back(double(i) / double(n - order + 1));
    k.insert(k.end(), order, 1.0);
    return KnotVec::from_vec(k);
  };
  std::vector<std::vector<Point3>> rows(nu);
  for (std::size_t i = 0; i < nu; ++i) {
    for (std::size_t j = 0; j < nv; ++j) {
      // Dividing by the count less one puts the outer points at exactly 0 and 1 in x and y, so nu
      // and nv must each be at least 2.
      rows[i].push_back({double(i) / double(nu - 1), double(j) / double(nv - 1),
                         0.3 * std::sin(double(i) + 2.0 * double(j))});
    }
  }
  return BsplineSurface<Point3>(knots(nu), knots(nv), std::move(rows));
}

}  // namespace vantorel::kernel::io::step_testing
