#pragma once
// Bodies with known curvature and continuity for the surface-query tests
// (tests only): a box (flat faces, creased edges), a cylinder (side faces of
// curvature 1/r meeting along straight seams, creased rims), a sphere of two
// hemispheres meeting along the equator, and a block whose spline top is
// tangent but not curvature continuous across one patch boundary.
#include <cmath>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::testing {

using core::Point3;

inline ShapeHandle handle_of(std::vector<topology::Face> faces) {
  std::vector<topology::Shell> shells{topology::Shell{std::move(faces)}};
  return make_solid_handle(topology::Solid::new_unchecked(std::move(shells)));
}

inline ShapeHandle box_body(Point3 lo, Point3 hi) { return handle_of(solid::testing::box(lo, hi)); }

// Faces bottom, top, side (+y), side (−y), outward.
inline ShapeHandle cylinder_body(double r, double h) {
  return handle_of(solid::testing::cylinder(0, 0, r, 0, h));
}

// Upper and lower hemisphere of radius r about the origin, outward, sharing
// the two half circles of the equator.
inline ShapeHandle sphere_body(double r) {
  using topology::Edge;
  using topology::Face;
  using topology::Vertex;
  using topology::Wire;
  const Vertex a(Point3(r, 0, 0)), b(Point3(-r, 0, 0));
  const Edge front(a, b, topology::testing::half_circle(r, 0, 0));
  const Edge back(b, a, topology::testing::half_circle(r, 0, std::acos(-1.0)));
  const topology::Shared<topology::Surface> sphere(topology::Surface(
      geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), r}, core::Matrix4::identity(), true}));
  std::vector<Face> faces;
  faces.push_back(Face::new_unchecked({Wire{front, back}}, sphere));
  faces.push_back(Face::new_unchecked({Wire{back.inverse(), front.inverse()}}, sphere));
  return handle_of(std::move(faces));
}

// A closed cylinder about the z axis whose side is one face meeting itself
// along a straight seam at angle 0: faces bottom, top, side, outward.
inline ShapeHandle seamed_cylinder_body(double r, double h) {
  using topology::Edge;
  using topology::Face;
  using topology::Vertex;
  using topology::Wire;
  const double pi = std::acos(-1.0);
  const Vertex b0(Point3(r, 0, 0)), b1(Point3(-r, 0, 0)), t0(Point3(r, 0, h)), t1(Point3(-r, 0, h));
  const Edge a0(b0, b1, topology::testing::half_circle(r, 0, 0));
  const Edge a1(b1, b0, topology::testing::half_circle(r, 0, pi));
  const Edge u0(t0, t1, topology::testing::half_circle(r, h, 0));
  const Edge u1(t1, t0, topology::testing::half_circle(r, h, pi));
  const Edge seam(b0, t0, topology::Curve(geometry::Line<Point3>{b0.point(), t0.point()}));
  const topology::Shared<topology::Surface> side(topology::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{topology::Curve(geometry::Line<Point3>{b0.point(), t0.point()}),
                                  geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  std::vector<Face> faces;
  faces.push_back(Face::new_unchecked(
      {Wire{a1.inverse(), a0.inverse()}},
      topology::Shared<topology::Surface>(topology::Surface(
          geometry::Plane{Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)}))));
  faces.push_back(Face::new_unchecked(
      {Wire{u0, u1}}, topology::Shared<topology::Surface>(topology::Surface(
                          geometry::Plane{Point3(0, 0, h), Point3(1, 0, h), Point3(0, 1, h)}))));
  // Stored against the surface's inward normal and marked reversed.
  const Wire walk{a0, a1, seam, u1.inverse(), u0.inverse(), seam.inverse()};
  faces.push_back(Face::new_unchecked({walk.inverse()}, side).inverse());
  return handle_of(std::move(faces));
}

// A 2 × 2-patch spline top over [0, 6] × [0, 6] at heights 1 + 0.1·f(i) of
// the control lattice column i (f = 0 up to i = 4, then 1, 3): flat up to
// x = 3, bending upward beyond with the tangent plane kept across x = 3.
inline ShapeHandle tangent_join_body() {
  const auto height = [](double x, double) {
    const int i = static_cast<int>(std::lround(x * 6.0));
    return 1.0 + 0.1 * (i == 5 ? 1.0 : i == 6 ? 3.0 : 0.0);
  };
  return handle_of(solid::testing::spline_block(2, 0, 6, 0, 6, 0, height).faces);
}

}  // namespace vantorel::kernel::adapter::testing
