// Notation: C the crossing of the engine curve's surfaces S0 and S1, L its
// leader (a line in the parameters of S1), p_0 … p_n points of C found from
// L at t = k/n (p_0 and p_n the edge's vertices); for an arc, c its centre,
// ρ its radius and N the normal about which the points run
// counter-clockwise.
#include "kernel/fillet/conversion/meeting_curves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/fillet/geometry/fillet_curve_impl.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/intersection_point_check.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Newton steps on S0(a) − S1(b) = 0 with the point kept in the plane
// through `near` square to N0 × N1 (a, b the parameters on S0, S1): the
// searches that find a point of C stop once their steps fall below 1e-6 in
// the parameters, which can leave the point some 1e-7 off a surface, and
// every curve through such points as far. The start stays where a step
// cannot be solved.
IntersectionPoint polished(const NurbsSurface& s0, const NurbsSurface& s1, IntersectionPoint x,
                           const Point3& near) {
  for (std::size_t step = 0; step < kMeetingPolishSteps; ++step) {
    const auto a = s0.first_derivatives(x.parameter0.x, x.parameter0.y);
    const auto b = s1.first_derivatives(x.parameter1.x, x.parameter1.y);
    const Point3 p0 = Point3::from_vec(a.point), p1 = Point3::from_vec(b.point);
    const Vector3 tangent = core::cross(core::cross(a.uder, a.vder), core::cross(b.uder, b.vder));
    const double along = core::magnitude(tangent);
    if (core::distance(p0, p1) <= kMeetingConverged && std::abs(core::dot(near - p0, tangent)) <= kMeetingConverged * along)
      break;
    const auto d =
        geometry::plane_held_newton_step(p0, a.uder, a.vder, p1, b.uder, b.vder, tangent, near);
    if (!d) return x;
    const auto [du0, dv0, du1, dv1] = *d;
    x.parameter0 = {x.parameter0.x + du0, x.parameter0.y + dv0};
    x.parameter1 = {x.parameter1.x + du1, x.parameter1.y + dv1};
  }
  x.point = s0.evaluate(x.parameter0.x, x.parameter0.y);
  return x;
}

// The point of C settled from `seed` in the plane through `near`; none
// where the steps do not bring both surfaces together.
std::optional<IntersectionPoint> settled(const IntersectionCurve& meeting, const IntersectionPoint& seed,
                                         const Point3& near) {
  const IntersectionPoint x = polished(*meeting.surface0, *meeting.surface1, seed, near);
  const Point3 other = meeting.surface1->evaluate(x.parameter1.x, x.parameter1.y);
  if (!finite(x.point) || !(core::distance(x.point, other) <= kMeetingSettled)) return std::nullopt;
  return x;
}

// A start for the point of C near L(t): L's own parameters on S1, and on
// S0 the foot of L(t) by Gauss-Newton steps from the middle of its range
// (one step on a plane).
IntersectionPoint leader_seed(const IntersectionCurve& meeting, double t) {
  const NurbsSurface& s0 = *meeting.surface0;
  const Point3 q = meeting.leader.evaluate(t);
  const auto range = s0.parameter_range();
  Point2 uv{0.5 * (range.first.first + range.first.second),
            0.5 * (range.second.first + range.second.second)};
  for (std::size_t step = 0; step < kMeetingPolishSteps; ++step) {
    const auto d = s0.first_derivatives(uv.x, uv.y);
    const Vector3 r = q - Point3::from_vec(d.point);
    const double a = core::dot(d.uder, d.uder), b = core::dot(d.uder, d.vder), c = core::dot(d.vder, d.vder);
    const double e = core::dot(r, d.uder), f = core::dot(r, d.vder), det = a * c - b * b;
    const Point2 next{uv.x + (e * c - f * b) / det, uv.y + (a * f - b * e) / det};
    if (!std::isfinite(next.x) || !std::isfinite(next.y)) break;
    uv = next;
  }
  return IntersectionPoint{uv, q, meeting.leader.parameter_at(t)};
}

// p_0 … p_n with the points of both surfaces they were found at (the ends
// take their neighbours'), none where a point of C is not found from L.
// Each point starts from the one before; only where that does not settle
// does a search start afresh.
struct Crossing {
  std::vector<Point3> points;
  std::vector<IntersectionPoint> found;
};

std::optional<Crossing> crossing_points(const IntersectionCurve& meeting, std::size_t n, const Point3& start,
                                        const Point3& end) {
  Crossing c{{start}, {}};
  for (std::size_t k = 1; k < n; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(n);
    const Point3 near = meeting.leader.evaluate(t);
    std::optional<IntersectionPoint> x =
        settled(meeting, c.found.empty() ? leader_seed(meeting, t) : c.found.back(), near);
    if (!x) {
      const auto found = detail::locate(meeting, near, meeting.leader.derivative(t));
      if (found) x = settled(meeting, *found, found->point);
    }
    if (!x) return std::nullopt;
    c.points.push_back(x->point);
    c.found.push_back(*x);
  }
  c.points.push_back(end);
  if (c.found.empty()) return std::nullopt;
  c.found.insert(c.found.begin(), c.found.front());
  c.found.push_back(c.found.back());
  // The leader may run against the edge.
  if (core::distance(c.points[1], start) > core::distance(c.points[1], end) &&
      core::distance(c.points[n - 1], end) > core::distance(c.points[n - 1], start)) {
    std::reverse(c.points.begin() + 1, c.points.end() - 1);
    std::reverse(c.found.begin(), c.found.end());
  }
  return c;
}

// Whether the points between the samples (middles[i] between p_i and
// p_{i+1}) lie within `tolerance` of C, each measured to the point of C in
// the plane through it.
bool keeps_to(const IntersectionCurve& meeting, const Crossing& crossing, const std::vector<Point3>& middles,
              double tolerance) {
  for (std::size_t i = 0; i < middles.size(); ++i) {
    const auto x = settled(meeting, crossing.found[i], middles[i]);
    if (!x || !(core::distance(x->point, middles[i]) <= tolerance)) return false;
  }
  return true;
}

// The segment between the ends where C keeps to it within the fit's aim
// (two flat faces meeting).
std::optional<geometry::Curve> line_through(const IntersectionCurve& meeting, const Crossing& crossing) {
  const std::vector<Point3>& p = crossing.points;
  const double length = core::distance(p.front(), p.back());
  if (!(length > 0.0)) return std::nullopt;
  const Vector3 unit = (p.back() - p.front()) / length;
  const auto on_line = [&](const Point3& q) { return p.front() + unit * core::dot(q - p.front(), unit); };
  std::vector<Point3> middles;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!(core::distance(p[i], on_line(p[i])) <= kMeetingFitAim)) return std::nullopt;
    if (i + 1 < p.size()) middles.push_back(on_line(p[i] + (p[i + 1] - p[i]) * 0.5));
  }
  if (!keeps_to(meeting, crossing, middles, kMeetingFitAim)) return std::nullopt;
  return geometry::Curve(geometry::Line<Point3>{p.front(), p.back()});
}

// The arc through the points in their order, pinned to their ends, where
// C keeps to its circle within the arc share.
std::optional<geometry::Curve> arc_through(const IntersectionCurve& meeting, const Crossing& crossing) {
  const std::vector<Point3>& p = crossing.points;
  const std::size_t n = p.size() - 1;
  const std::optional<geometry::PointsCircle> circle =
      geometry::circle_through(p[n / 4], p[n / 2], p[3 * n / 4]);
  if (!circle) return std::nullopt;
  const Point3 c = circle->centre;
  const double rho = circle->radius;
  if (!(rho > 0.0) || !std::isfinite(rho)) return std::nullopt;
  const Vector3 normal = circle->normal;
  const double tolerance = std::min(kMeetingArcShare * std::max(rho, 1.0), kMeetingFitAim);
  for (const Point3& q : p)
    if (!(std::abs(core::distance(q, c) - rho) <= tolerance) || !(std::abs(core::dot(q - c, normal)) <= tolerance))
      return std::nullopt;
  // Angles from p_0, rising all the way round.
  const Vector3 x = core::normalize((p.front() - c) - normal * core::dot(p.front() - c, normal));
  const Vector3 y = core::cross(normal, x);
  double before = 0.0;
  std::vector<Point3> middles;
  for (std::size_t k = 1; k <= n; ++k) {
    double angle = std::atan2(core::dot(p[k] - c, y), core::dot(p[k] - c, x));
    while (angle <= before) angle += kTurn;
    if (angle - before >= 0.5 * std::numbers::pi) return std::nullopt;  // not one way round
    const double middle = 0.5 * (before + angle);
    middles.push_back(c + (x * std::cos(middle) + y * std::sin(middle)) * rho);
    before = angle;
  }
  if (!keeps_to(meeting, crossing, middles, tolerance)) return std::nullopt;
  const bool closed = core::distance(p.front(), p.back()) <= tolerance;
  if (!closed && !(before < kTurn)) return std::nullopt;
  const double sweep = closed ? kTurn : before;
  const core::Matrix4 placement = core::Matrix4::from_cols(
      {x.x * rho, x.y * rho, x.z * rho, 0.0}, {y.x * rho, y.y * rho, y.z * rho, 0.0},
      {normal.x, normal.y, normal.z, 0.0}, {c.x, c.y, c.z, 1.0});
  const geometry::Curve placed = geometry::transformed(geometry::Curve(geometry::unit_circle_arc(0.0, sweep)), placement);
  const auto* nurbs = std::get_if<geometry::NurbsCurve<Vector4>>(&placed.kind);
  if (nurbs == nullptr) return std::nullopt;
  // Its ends exactly at the vertices.
  std::vector<Vector4> control = nurbs->control_points();
  const auto pin = [](Vector4& h, const Point3& at) { h = Vector4(at.x * h.w, at.y * h.w, at.z * h.w, h.w); };
  pin(control.front(), p.front());
  pin(control.back(), p.back());
  return geometry::Curve(geometry::NurbsCurve<Vector4>(nurbs->knot_vec(), std::move(control)));
}

// The largest distance of the fitted curve from C midway between the
// parameters it passes through (infinity where C is not found there),
// measured to the point of C in the plane through the curve's point.
double fit_deviation(const IntersectionCurve& meeting, const Crossing& crossing,
                     const geometry::BsplineCurve<Point3>& fit, const std::vector<double>& along) {
  double worst = 0.0;
  for (std::size_t i = 0; i + 1 < along.size(); ++i) {
    const Point3 q = fit.evaluate(0.5 * (along[i] + along[i + 1]));
    const auto x = settled(meeting, crossing.found[i], q);
    if (!x) return std::numeric_limits<double>::infinity();
    worst = std::max(worst, core::distance(q, x->point));
  }
  return worst;
}

// A cubic B-spline through the points at their chord lengths over [0, 1].
std::optional<geometry::Curve> fitted_through(const IntersectionCurve& meeting, std::size_t n,
                                              const Point3& start, const Point3& end) {
  for (; n <= kMeetingMostSpans; n *= 2) {
    const auto crossing = crossing_points(meeting, n, start, end);
    if (!crossing) return std::nullopt;
    const std::vector<Point3>& points = crossing->points;
    std::vector<double> along(points.size(), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i) along[i] = along[i - 1] + core::distance(points[i], points[i - 1]);
    const double total = along.back();
    if (!(total > 0.0)) return std::nullopt;
    for (double& a : along) a /= total;
    along.back() = 1.0;
    auto fit = geometry::interpolate_bspline_curve(along, points);
    if (!fit) return std::nullopt;
    if (fit_deviation(meeting, *crossing, fit.value(), along) <= kMeetingFitAim)
      return geometry::Curve(std::move(fit).value());
  }
  return std::nullopt;
}

}  // namespace

std::optional<geometry::Curve> meeting_model_curve(const IntersectionCurve& meeting, const Point3& start,
                                                   const Point3& end) {
  const auto crossing = crossing_points(meeting, kMeetingArcSpans, start, end);
  if (!crossing) return std::nullopt;
  if (std::optional<geometry::Curve> line = line_through(meeting, *crossing)) return line;
  if (std::optional<geometry::Curve> arc = arc_through(meeting, *crossing)) return arc;
  return fitted_through(meeting, kMeetingFirstSpans, start, end);
}

}  // namespace vantorel::kernel::fillet
