#include "kernel/adapter/booleans/circle_arcs.hpp"

#include <cmath>
#include <numbers>

#include "kernel/adapter/blends/blend_lines.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using core::Vector4;

topology::Curve placed_arc(const Point3& start, const Point3& centre, const Vector3& x,
                           const Vector3& y, double sweep) {
  topology::Curve arc = blend::arc_curve(centre, x, y, sweep);
  auto& points = std::get<geometry::NurbsCurve<Vector4>>(arc.kind).non_rationalized_mut();
  points.control_point_mut(0) = Vector4(start.x, start.y, start.z, 1.0);
  return arc;
}

std::optional<topology::Edge> circle_arc_edge(const topology::Vertex& start,
                                              const topology::Vertex& end, const Point3& transit) {
  const Point3 a = start.point(), b = end.point();
  // With m = (t − a) × (b − a), the points a, t, b run counter-clockwise
  // about m, and so does the arc through them.
  const Vector3 u = transit - a, v = b - a;
  const Vector3 m = core::cross(u, v);
  const double mm = core::dot(m, m);
  if (!(mm > 0.0) || !std::isfinite(mm)) return std::nullopt;
  const Point3 c = a + (core::dot(u, u) * core::cross(v, m) + core::dot(v, v) * core::cross(m, u)) /
                           (2.0 * mm);
  const double r = core::magnitude(a - c);
  if (!std::isfinite(r) || !(r > 0.0)) return std::nullopt;
  const Vector3 n = m / std::sqrt(mm);
  const Vector3 e1 = (a - c) / r;
  const Vector3 e2 = core::cross(n, e1);
  double sweep = std::atan2(core::dot(b - c, e2), core::dot(b - c, e1));
  if (sweep <= 0.0) sweep += 2.0 * std::numbers::pi;
  topology::Curve arc = placed_arc(a, c, r * e1, r * e2, sweep);
  auto& points = std::get<geometry::NurbsCurve<Vector4>>(arc.kind).non_rationalized_mut();
  const std::size_t last = points.control_points().size() - 1;
  points.control_point_mut(last) = Vector4(b.x, b.y, b.z, 1.0);
  return topology::Edge(start, end, std::move(arc));
}

}  // namespace vantorel::kernel::adapter
