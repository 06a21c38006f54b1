/*
 * Derives new curves from a given one, which is never modified. Lines and arcs are handled in
 * closed form; for elliptical arcs and chains, trimming relies on the closest-point search and
 * offsetting on a spline fitted through moved samples. The foot search builds on the extension and
 * then maps its result back to the original curve. Input without a usable result gives an empty
 * optional or an error text.
 */
#include "core/sketch/curves/curve_edits.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/curves/spline.hpp"

namespace vantorel::core::sketch {

namespace {

// Shorter lines have no direction.
constexpr double kZeroLine = 1e-300;
// Lengthening of a line: 20 sketch scales plus a fixed metre.
constexpr double kExtendScales = 20.0;
constexpr double kExtendFixed = 1000.0;
// An offset arc needs a radius above this fraction of max(r, 1).
constexpr double kMinOffsetRadius = 1e-9;
// A foot counts as on the curve within this many tolerances.
constexpr double kFootTolerances = 100.0;
// A point lies on an elliptical arc or chain within this fraction of (size + 1).
constexpr double kOnCurve = 1e-6;

// Elliptical arcs and chains are sampled, each sample moved along its left
// normal, and a spline fitted through the moved samples.
constexpr double kOffsetSampling = 2e-5;
// Limits on the number of parameter intervals, not of points: an open curve gets one sample more.
constexpr std::size_t kMinOffsetSamples = 16;
constexpr std::size_t kMaxOffsetSamples = 300;

base::Result<Curve2d, std::string> sampled_offset(const Curve2d& c, double d) {
  const bool closed = curve_is_closed(c);
  // The tessellation only measures how strongly the curve bends; its points are dropped. Half its
  // count, rounded up, sets the intervals: 101 gives 51, 20 gives 10 raised to 16, 1000 gives 500
  // cut to 300. The floor of 1e-9 keeps the tolerance positive for a curve of size zero.
  const std::size_t k = c.tessellate(std::max(c.size(), 1e-9) * kOffsetSampling).size();
  const std::size_t n = std::clamp<std::size_t>((k + 1) / 2, kMinOffsetSamples, kMaxOffsetSamples);
  std::vector<Point2> q;
  // On a closed curve t = 1 repeats t = 0, so that sample is left out and the closed fit joins the
  // ends.
  const std::size_t count = closed ? n : n + 1;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const Point2 p = c.point_at(t), tangent = c.tangent_at(t);
    q.push_back({p.x - d * tangent.y, p.y + d * tangent.x});
  }
  if (closed) return fit_spline_through_points(q, true, std::nullopt, std::nullopt);
  // The fit without end tangents comes first and serves as the fallback if the constrained one
  // fails.
  auto first = fit_spline_through_points(q, false, std::nullopt, std::nullopt);
  if (!first) return first;
  const Point2 t0 = c.tangent_at(0.0), t1 = c.tangent_at(1.0);
  const std::size_t m = q.size();
  // End vectors are a third of the neighbouring chord long. Both point into the curve, so the one
  // at the end is the negated tangent. An open curve has at least 17 samples here, so the
  // neighbours exist.
  const double h0 = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y) / 3;
  const double h1 = std::hypot(q[m - 1].x - q[m - 2].x, q[m - 1].y - q[m - 2].y) / 3;
  auto second = fit_spline_through_points(q, false, Point2{t0.x * h0, t0.y * h0}, Point2{-t1.x * h1, -t1.y * h1});
  return second ? second : first;
}

}  // namespace

Curve2d reversed_curve(const Curve2d& c) {
  if (const auto* l = std::get_if<Curve2d::Line>(&c.kind)) return Curve2d{Curve2d::Line{l->end, l->start}};
  if (const auto* a = std::get_if<Curve2d::Arc>(&c.kind)) {
    return Curve2d{Curve2d::Arc{a->radius, a->start_angle + a->sweep, -a->sweep, a->center}};
  }
  if (const auto* e = std::get_if<Curve2d::Ellipse>(&c.kind)) {
    return Curve2d{Curve2d::Ellipse{e->start + e->sweep, -e->sweep, e->center, e->major, e->minor}};
  }
  Curve2d::Bezier b = std::get<Curve2d::Bezier>(c.kind);
  // Both the segment order and the points inside each segment must turn round, or the joints would
  // no longer meet: [A,B],[B,C] becomes [C,B],[B,A].
  std::reverse(b.segments.begin(), b.segments.end());
  for (BezierSegment& s : b.segments) std::reverse(s.begin(), s.end());
  return Curve2d{b};
}

std::optional<Curve2d> trim_curve_start(const Curve2d& c, Point2 p) {
  if (const auto* l = std::get_if<Curve2d::Line>(&c.kind)) return Curve2d{Curve2d::Line{p, l->end}};
  if (const auto* a = std::get_if<Curve2d::Arc>(&c.kind)) {
    const double theta = std::atan2(p.y - a->center.y, p.x - a->center.x);
    const double e = a->start_angle + a->sweep;
    double sweep = 0.0;
    // atan2 yields angles within ±π, so the difference to the end angle can be off by whole turns.
    // With the end at 270° and p at 225°, read as −135°, 405° reduces to the remaining 45°. The
    // clockwise branch mirrors this and keeps the sweep at or below zero.
    if (a->sweep > 0) {
      sweep = std::fmod(e - theta, kFullTurn);
      if (sweep < 0) sweep += kFullTurn;
    } else {
      double back = std::fmod(theta - e, kFullTurn);
      if (back < 0) back += kFullTurn;
      sweep = -back;
    }
    return Curve2d{Curve2d::Arc{a->radius, theta, sweep, a->center}};
  }
  const ClosestParam on = c.closest_param(p);
  // Written as a negation so that a NaN distance is refused too.
  if (!(on.distance < (c.size() + 1.0) * kOnCurve)) return std::nullopt;
  return c.sub_curve(on.t, 1.0);
}

std::optional<Curve2d> extend_curve(const Curve2d& c, double length_scale) {
  if (const auto* l = std::get_if<Curve2d::Line>(&c.kind)) {
    const double dx = l->end.x - l->start.x, dy = l->end.y - l->start.y;
    const double len = std::hypot(dx, dy);
    if (!(len > kZeroLine) || !std::isfinite(len)) return std::nullopt;
    const double g = kExtendScales * length_scale + kExtendFixed;
    const double ux = dx / len, uy = dy / len;
    return Curve2d{Curve2d::Line{{l->start.x - g * ux, l->start.y - g * uy}, {l->end.x + g * ux, l->end.y + g * uy}}};
  }
  if (const auto* a = std::get_if<Curve2d::Arc>(&c.kind)) {
    // The circle starts at angle 0, so its parameters do not correspond to those of the arc.
    return Curve2d{Curve2d::Arc{a->radius, 0.0, kFullTurn, a->center}};
  }
  return c;
}

base::Result<Curve2d, std::string> offset_curve(const Curve2d& c, double d) {
  if (const auto* l = std::get_if<Curve2d::Line>(&c.kind)) {
    const double dx = l->end.x - l->start.x, dy = l->end.y - l->start.y;
    const double len = std::hypot(dx, dy);
    if (!(len > kZeroLine) || !std::isfinite(len)) return base::Err(std::string("zero-length line"));
    const double nx = -dy / len, ny = dx / len;
    return Curve2d{Curve2d::Line{{l->start.x + d * nx, l->start.y + d * ny}, {l->end.x + d * nx, l->end.y + d * ny}}};
  }
  if (const auto* a = std::get_if<Curve2d::Arc>(&c.kind)) {
    // Left of counter-clockwise travel is towards the centre, left of clockwise travel away from
    // it: radius 5 with d = 2 becomes 3 or 7.
    const double r = a->sweep > 0 ? a->radius - d : a->radius + d;
    if (!(r > std::max(a->radius, 1.0) * kMinOffsetRadius)) {
      return base::Err(std::string("the offset is larger than the arc radius"));
    }
    return Curve2d{Curve2d::Arc{r, a->start_angle, a->sweep, a->center}};
  }
  return sampled_offset(c, d);
}

std::optional<std::pair<Point2, double>> foot_on_extended_curve(const Curve2d& c, Point2 p, double length_scale,
                                                                double tol) {
  const std::optional<Curve2d> x = extend_curve(c, length_scale);
  if (!x) return std::nullopt;
  const Point2 f = x->point_at(x->closest_param(p).t);
  // The parameter on the extension is of no use to the caller, so the foot is projected again onto
  // c. For a line from (0,0) to (10,0) and p = (12,3) the foot (12,0) lies 2 beyond the end and is
  // rejected at small tolerances.
  const ClosestParam on = c.closest_param(f);
  if (!(on.distance <= kFootTolerances * tol)) return std::nullopt;
  return std::make_pair(f, on.t);
}

}  // namespace vantorel::core::sketch
