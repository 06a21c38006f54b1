#pragma once
// Single faces on chosen surfaces for the adapter's face tests (tests only):
// a flat B-spline patch, a NURBS half cylinder, and the parameter rectangle
// of any surface bounded by four parameter-line edges.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::testing {

using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::Surface;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

// S(u, v) = (u, v, 0) over [0, 1] × [0, 3]; its normal is +z.
inline Surface flat_patch() {
  return geometry::BsplineSurface<Point3>(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::from_vec({0, 0, 3, 3}),
      {{Point3(0, 0, 0), Point3(0, 3, 0)}, {Point3(1, 0, 0), Point3(1, 3, 0)}});
}

// A face on `surface` bounded by the straight edges through `corners`, in
// order (the last back to the first).
inline Face polygon_face(const std::vector<Point3>& corners, Surface surface) {
  std::vector<Vertex> v(corners.begin(), corners.end());
  Wire wire;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t k = (i + 1) % v.size();
    wire.push_back(
        Edge(v[i], v[k], topology::Curve(geometry::Line<Point3>{corners[i], corners[k]})));
  }
  return Face::try_new({wire}, std::move(surface)).value();
}

// The flat patch bounded by its own rectangle: its parameter box is the
// whole range.
inline Face bounded_flat_patch() {
  return polygon_face({Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 3, 0), Point3(0, 3, 0)},
                      flat_patch());
}

// The half cylinder of radius r about the z axis on the side y ≥ 0, from
// z = 0 to z = h, as an exact NURBS surface: u runs counter-clockwise from
// (r, 0) to (−r, 0), v up the axis, so the normal points away from it.
inline Surface nurbs_half_cylinder(double r, double h) {
  const double w = std::sqrt(0.5);
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 5; ++i) {
    const double angle = i * std::numbers::pi / 4.0;
    const double radius = i % 2 == 1 ? r / w : r;
    const double weight = i % 2 == 1 ? w : 1.0;
    const double x = radius * std::cos(angle) * weight;
    const double y = radius * std::sin(angle) * weight;
    rows.push_back({Vector4(x, y, 0, weight), Vector4(x, y, h * weight, weight)});
  }
  return geometry::NurbsSurface(geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}),
                                geometry::KnotVec::bezier_knots(1), std::move(rows));
}

// The half cylinder's face: the two half circles and two straight sides.
inline Face half_cylinder_face(Surface surface, double r, double h) {
  const Vertex b0(Point3(r, 0, 0)), b1(Point3(-r, 0, 0));
  const Vertex t0(Point3(r, 0, h)), t1(Point3(-r, 0, h));
  const Edge bottom(b0, b1, topology::testing::half_circle(r, 0, 0));
  const Edge top(t0, t1, topology::testing::half_circle(r, h, 0));
  const Edge side1(b1, t1, topology::Curve(geometry::Line<Point3>{b1.point(), t1.point()}));
  const Edge side0(b0, t0, topology::Curve(geometry::Line<Point3>{b0.point(), t0.point()}));
  return Face::try_new({Wire{bottom, side1, top.inverse(), side0.inverse()}}, std::move(surface))
      .value();
}

// The part [u0, u1] × [v0, v1] of `surface`, bounded by its four parameter
// lines (counter-clockwise in the parameter plane).
inline Face parameter_rectangle(const Surface& surface, double u0, double u1, double v0,
                                double v1) {
  const Point2 uv[4] = {Point2(u0, v0), Point2(u1, v0), Point2(u1, v1), Point2(u0, v1)};
  std::vector<Vertex> v;
  for (const Point2& p : uv) v.emplace_back(surface.evaluate(p.x, p.y));
  Wire wire;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t k = (i + 1) % 4;
    wire.push_back(Edge(v[i], v[k],
                        topology::Curve(geometry::ParameterCurve(
                            geometry::UvCurve(geometry::Line<Point2>{uv[i], uv[k]}), surface))));
  }
  return Face::try_new({wire}, surface).value();
}

// A revolution of the segment a → b about the line through `origin` along
// `axis`.
inline Surface revolved_segment(const Point3& a, const Point3& b, const Point3& origin,
                                const Vector3& axis) {
  return geometry::RevolutedCurve{geometry::RevolutionSurface{
      topology::Curve(geometry::Line<Point3>{a, b}), geometry::Revolution{origin, axis}}};
}

}  // namespace vantorel::kernel::adapter::testing
