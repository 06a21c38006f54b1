/*
 * Builds straight edges, placed circular arcs and full circles. A circle is laid out in a frame of
 * the start's radius, that radius turned by 90° and the axis, and both its vertices and its arcs
 * are computed from this frame, so that they meet.
 */
#include "kernel/adapter/bodies/profile_edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using core::Vector4;

topology::Edge line_edge(const topology::Vertex& front, const topology::Vertex& back) {
  const Point3 p0 = front.point();
  const Point3 p1 = back.point();
  return topology::Edge(front, back, geometry::Curve(geometry::Line<Point3>{p0, p1}));
}

geometry::Curve placed_nurbs_arc(double a0, double a1, const core::Matrix4& placement,
                                 bool forward) {
  geometry::NurbsCurve<Vector4> arc = geometry::unit_circle_arc(a0, a1);
  geometry::KnotVec knots = arc.knot_vec();
  std::vector<Vector4> points = std::move(arc).control_points();
  // An affine placement leaves the weights as they are, so the mapped control points still
  // describe the arc exactly.
  for (Vector4& v : points) v = placement * v;
  if (!forward) {
    // Knots and control points have to be reversed together, or the weights would meet the wrong
    // spans.
    knots.invert();
    std::reverse(points.begin(), points.end());
  }
  return geometry::Curve(geometry::NurbsCurve<Vector4>::new_unchecked(std::move(knots),
                                                                      std::move(points)));
}

topology::Wire revolve_vertex_edge(const Point3& start, const Point3& centre, const Vector3& axis) {
  const Point3 foot = centre + core::dot(start - centre, axis) * axis;
  const Vector3 r = start - foot;
  // As long as r, because the axis is a unit vector perpendicular to r.
  const Vector3 m = core::cross(axis, r);
  const double quarter = 2.0 * std::numbers::pi / 4.0;
  std::array<topology::Vertex, 4> vertices{topology::Vertex(start), topology::Vertex(start),
                                           topology::Vertex(start), topology::Vertex(start)};
  for (int k = 1; k < 4; ++k)
    vertices[k].set_point(foot + std::cos(k * quarter) * r + std::sin(k * quarter) * m);
  // Sends (cos t, sin t, 0, 1) to foot + cos t · r + sin t · m, the formula used for the vertices.
  const core::Matrix4 placement = core::Matrix4::from_cols(
      {r.x, r.y, r.z, 0}, {m.x, m.y, m.z, 0}, {axis.x, axis.y, axis.z, 0},
      {foot.x, foot.y, foot.z, 1});
  topology::Wire wire;
  for (int k = 0; k < 4; ++k)
    wire.push_back(topology::Edge(vertices[k], vertices[(k + 1) % 4],
                                  placed_nurbs_arc(k * quarter, (k + 1) * quarter, placement, true)));
  return wire;
}

}  // namespace vantorel::kernel::adapter
