/*
 * Builds circular arcs as chains of quadratic rational spans of at most a quarter turn.
 * rational_arc computes the knots and points, and arc_curve wraps them as a curve. placed_arc then
 * overwrites the first control point with the caller's start, and circle_arc_edge also overwrites
 * the last, so the curve meets both vertices without rounding error. Overwriting with plain
 * coordinates works because the end points have weight 1; the middle points are stored multiplied
 * by their weight.
 */
#include "kernel/adapter/booleans/circle_arcs.hpp"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using core::Vector4;

namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2.0;

Vector4 weighted(const Point3& p, double w) { return Vector4(p.x * w, p.y * w, p.z * w, w); }

}  // namespace

RationalArc rational_arc(const Point3& c, const Vector3& u, const Vector3& v, double a0, double a1) {
  const double delta = a1 - a0;
  std::size_t n = 1;
  const double spans = std::ceil(std::abs(delta) / kQuarterTurn);
  // No caller turns by more than a full turn or two; a sweep beyond 64
  // quarter turns is a broken caller, not an arc to allocate.
  if (spans > 64.0) throw base::KernelPanic("arc sweep out of range");
  // A zero or NaN sweep fails this test and keeps n at 1, so the division below has no zero
  // divisor. A sweep of 3.49 gives 2.22 quarter turns, hence 3 spans of about 1.16.
  if (spans > 1.0) n = static_cast<std::size_t>(spans);
  const double b = delta / static_cast<double>(n);
  // Half a span is at most π/4 either way, so w stays at about 0.707 or more and can be divided
  // by. The cosine is even, so negative sweeps get the same weights.
  const double w = std::cos(b / 2.0);
  RationalArc arc;
  arc.points.reserve(2 * n + 1);
  for (std::size_t j = 0; j < n; ++j) {
    const double ts = a0 + static_cast<double>(j) * b;
    const double te = a0 + static_cast<double>(j + 1) * b;
    const double tm = (ts + te) / 2.0;
    // Neighbouring spans share their joint, so only the first one adds its start; the total is 2n
    // + 1 points.
    if (j == 0) arc.points.push_back(weighted(c + std::cos(ts) * u + std::sin(ts) * v, 1.0));
    // The middle point is where the end tangents meet, at radius / w. For a quarter of the unit
    // circle that is 1 / 0.707 = 1.414, the corner (1, 1).
    const Point3 m = c + (std::cos(tm) * u + std::sin(tm) * v) / w;
    arc.points.push_back(weighted(m, w));
    arc.points.push_back(weighted(c + std::cos(te) * u + std::sin(te) * v, 1.0));
  }
  // A quadratic needs three more knots than points: n = 2 gives 0, 0, 0, 1, 1, 2, 2, 2 for 5
  // points. The doubled inner knots make the curve pass through the joints.
  std::vector<double> knots{0.0, 0.0, 0.0};
  for (std::size_t k = 1; k < n; ++k) {
    knots.push_back(static_cast<double>(k));
    knots.push_back(static_cast<double>(k));
  }
  for (int k = 0; k < 3; ++k) knots.push_back(static_cast<double>(n));
  arc.knots = geometry::KnotVec::from_vec(std::move(knots));
  return arc;
}

geometry::Curve arc_curve(const Point3& c, const Vector3& u, const Vector3& w, double a) {
  RationalArc arc = rational_arc(c, u, w, 0.0, a);
  return geometry::Curve(geometry::NurbsCurve<core::Vector4>(
      geometry::BsplineCurve<core::Vector4>(std::move(arc.knots), std::move(arc.points))));
}

topology::Curve placed_arc(const Point3& start, const Point3& centre, const Vector3& x,
                           const Vector3& y, double sweep) {
  topology::Curve arc = arc_curve(centre, x, y, sweep);
  auto& points = std::get<geometry::NurbsCurve<Vector4>>(arc.kind).non_rationalized_mut();
  points.control_point_mut(0) = Vector4(start.x, start.y, start.z, 1.0);
  return arc;
}

std::optional<topology::Edge> circle_arc_edge(const topology::Vertex& start,
                                              const topology::Vertex& end, const Point3& transit) {
  const Point3 a = start.point(), b = end.point();
  // The points a, t, b run counter-clockwise about the circle's normal,
  // and so does the arc through them.
  const std::optional<geometry::PointsCircle> circle = geometry::circle_through(a, transit, b);
  if (!circle) return std::nullopt;
  const Point3 c = circle->centre;
  const double r = circle->radius;
  // Must come before the division by r below.
  if (!std::isfinite(r) || !(r > 0.0)) return std::nullopt;
  const Vector3 n = circle->normal;
  const Vector3 e1 = (a - c) / r;
  const Vector3 e2 = core::cross(n, e1);
  // e1 points at a, so a has angle 0 and this is the angle of b, between −π and π.
  double sweep = std::atan2(core::dot(b - c, e2), core::dot(b - c, e1));
  // The arc has to run counter-clockwise to pass the transit point. From (1, 0) through (−1, 0) to
  // (0, −1) the angle is −π/2, which becomes 3π/2.
  if (sweep <= 0.0) sweep += 2.0 * std::numbers::pi;
  topology::Curve arc = placed_arc(a, c, r * e1, r * e2, sweep);
  auto& points = std::get<geometry::NurbsCurve<Vector4>>(arc.kind).non_rationalized_mut();
  const std::size_t last = points.control_points().size() - 1;
  // The end computed from the sweep only approximates b.
  points.control_point_mut(last) = Vector4(b.x, b.y, b.z, 1.0);
  return topology::Edge(start, end, std::move(arc));
}

}  // namespace vantorel::kernel::adapter
