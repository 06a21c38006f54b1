/*
 * Evaluates, measures, splits, samples and reverses line, arc and cubic segments by dispatching on
 * the variant with std::visit. Arcs are stored as three points, so arc queries other than reversal
 * first rebuild a frame through arc_through_three_points. Cubic queries by t go through
 * cubic_length_table and cubic_parameter_at_fraction, which turn a share of the length into the
 * Bézier parameter that cubic_point expects. Nothing is cached between calls, so repeated queries
 * repeat that work.
 */
#include "kernel/api/skin/segments.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/panic.hpp"
#include "kernel/api/tolerances.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/circle_through.hpp"

namespace vantorel::kernel::api::skin {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

using core::Overloaded;

}  // namespace

// At s = 0 and s = 1 one weight is 1 and the others are 0, so finite end controls come back
// exactly. At s = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
Point3 cubic_point(const CubicControls& c, double s) {
  const double r = 1.0 - s;
  const double b0 = r * r * r, b1 = 3.0 * r * r * s, b2 = 3.0 * r * s * s, b3 = s * s * s;
  return {b0 * c[0].x + b1 * c[1].x + b2 * c[2].x + b3 * c[3].x,
          b0 * c[0].y + b1 * c[1].y + b2 * c[2].y + b3 * c[3].y,
          b0 * c[0].z + b1 * c[1].z + b2 * c[2].z + b3 * c[3].z};
}

namespace {

CubicControls controls(const CubicSegment& c) { return {c.p0, c.p1, c.p2, c.p3}; }

Point3 arc_point(const ArcFrame& f, double phi) {
  return f.centre + (f.x_axis * std::cos(phi) + f.y_axis * std::sin(phi)) * f.radius;
}

// Serves the operations that have no answer without a circle; segment_point_at and segment_length
// test the optional themselves and fall back instead.
ArcFrame checked_arc(const ArcSegment& arc) {
  const std::optional<ArcFrame> frame = arc_through_three_points(arc.start, arc.mid, arc.end);
  if (!frame) base::panic("valid arc");
  return *frame;
}

bool usable(const Vector3& d) {
  const double length = core::magnitude(d);
  return std::isfinite(length) && length > kTinyLength;
}

// The first candidate with a usable direction, normalised; else +x.
Vector3 first_direction(std::initializer_list<Vector3> candidates) {
  for (const Vector3& d : candidates)
    if (usable(d)) return d / core::magnitude(d);
  return {1.0, 0.0, 0.0};
}

}  // namespace

std::optional<ArcFrame> arc_through_three_points(const Point3& p0, const Point3& p1,
                                                 const Point3& p2) {
  const Vector3 u = p1 - p0, w = p2 - p0, v = p2 - p1;
  double r = std::fmax(core::magnitude(w), core::magnitude(u));
  r = std::fmax(r, kDivisionFloor);
  // u × v points along the axis about which start, middle and end run counterclockwise, so the
  // sweep measured below passes through the middle point.
  const Vector3 m = core::cross(u, v);
  const double m2 = core::magnitude2(m);
  const double m_length = core::magnitude(m);
  // |m|² scales with the fourth power of the spread, hence r⁴ in the limit: the verdict depends on
  // the shape, not on its size. A NaN makes the first comparison false, so the finiteness test has
  // to catch it.
  if (m2 <= kCollinearArcSine2 * r * r * r * r || !std::isfinite(m_length) ||
      m_length <= kTinyLength)
    return std::nullopt;
  const std::optional<geometry::PointsCircle> circle = geometry::circle_through(p0, p1, p2);
  if (!circle) return std::nullopt;
  const Point3 c = circle->centre;
  const double h = circle->radius;
  if (!std::isfinite(h) || h <= kTinyLength) return std::nullopt;
  ArcFrame f;
  f.centre = c;
  f.normal = m / m_length;
  f.x_axis = (p0 - c) / h;
  f.y_axis = core::cross(f.normal, f.x_axis);
  f.radius = core::magnitude(c - p0);
  const Vector3 e = p2 - c;
  // atan2 gives −π to π, and a negative result gains a full turn below. Start (1, 0, 0), a middle
  // point at 135° and end (0, −1, 0) give atan2(−1, 0) = −π/2, which becomes 3π/2.
  double angle = std::fmod(std::atan2(core::dot(e, f.y_axis), core::dot(e, f.x_axis)), kTwoPi);
  if (angle < 0.0) angle += kTwoPi;
  // A sweep this close to zero is read as an end that has come round to the start, so it counts as
  // a full turn.
  if (angle < kZeroArcAngle) angle = kTwoPi;
  f.angle = angle;
  return f;
}

std::array<double, kCubicLengthTableSize> cubic_length_table(const CubicControls& cubic) {
  std::array<double, kCubicLengthTableSize> table{};
  Point3 previous = cubic_point(cubic, 0.0);
  for (std::size_t i = 1; i < kCubicLengthTableSize; ++i) {
    const Point3 next = cubic_point(cubic, static_cast<double>(i) / 128.0);
    // Entry 0 stays 0 from the initialiser, and adding distances never lowers the sum; the binary
    // search in cubic_parameter_at_fraction relies on that order.
    table[i] = table[i - 1] + core::distance(next, previous);
    previous = next;
  }
  return table;
}

double cubic_parameter_at_fraction(const CubicControls& cubic, double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  const std::array<double, kCubicLengthTableSize> table = cubic_length_table(cubic);
  const double total = table.back();
  // Written as a negation so that a NaN total also ends here. With no length to share out, the
  // fraction itself serves as the parameter.
  if (!(total > 0.0)) return f;
  const double target = f * total;
  std::size_t k = static_cast<std::size_t>(std::lower_bound(table.begin(), table.end(), target) -
                                           table.begin());
  // A target of 0 finds entry 0, which has no predecessor, so k is raised to 1. The floor on the
  // step then keeps the division defined if that first chord has no length.
  k = std::clamp<std::size_t>(k, 1, 128);
  const double step = std::fmax(table[k] - table[k - 1], kDivisionFloor);
  const double frac = std::clamp((target - table[k - 1]) / step, 0.0, 1.0);
  // Linear within one table step: with k = 40, table[39] = 0.9, table[40] = 1.1 and a target of
  // 1.0, frac is 0.5 and the result is 39.5/128 ≈ 0.3086.
  return (static_cast<double>(k - 1) + frac) / 128.0;
}

Point3 segment_point_at(const Segment3& segment, double t) {
  return std::visit(
      Overloaded{
          [&](const LineSegment& l) { return l.start + (l.end - l.start) * t; },
          [&](const ArcSegment& a) {
            const std::optional<ArcFrame> f = arc_through_three_points(a.start, a.mid, a.end);
            return f ? arc_point(*f, t * f->angle) : a.start;
          },
          [&](const CubicSegment& c) {
            const CubicControls k = controls(c);
            return cubic_point(k, cubic_parameter_at_fraction(k, t));
          }},
      segment);
}

double segment_length(const Segment3& segment) {
  return std::visit(
      Overloaded{[](const LineSegment& l) { return core::distance(l.end, l.start); },
                 [](const ArcSegment& a) {
                   const std::optional<ArcFrame> f =
                       arc_through_three_points(a.start, a.mid, a.end);
                   return f ? f->radius * f->angle : 0.0;
                 },
                 [](const CubicSegment& c) { return cubic_length_table(controls(c)).back(); }},
      segment);
}

std::pair<Segment3, Segment3> split_segment(const Segment3& segment, double t) {
  return std::visit(
      Overloaded{
          [&](const LineSegment& l) -> std::pair<Segment3, Segment3> {
            const Point3 p = segment_point_at(segment, t);
            return {LineSegment{l.start, p}, LineSegment{p, l.end}};
          },
          [&](const ArcSegment& a) -> std::pair<Segment3, Segment3> {
            const ArcFrame f = checked_arc(a);
            const Point3 cut = arc_point(f, t * f.angle);
            // Each half needs its own middle point, halfway through its angles: t·angle/2, and (t
            // + 1)·angle/2, the mean of t·angle and angle. A half circle cut at t = 0.5 gets π/4
            // and 3π/4. The outer ends are copied, not recomputed, so they still meet their
            // neighbours in a loop exactly.
            return {ArcSegment{a.start, arc_point(f, t * f.angle / 2.0), cut},
                    ArcSegment{cut, arc_point(f, (t + 1.0) * f.angle / 2.0), a.end}};
          },
          [&](const CubicSegment& c) -> std::pair<Segment3, Segment3> {
            const double s = cubic_parameter_at_fraction(controls(c), t);
            auto lerp = [s](const Point3& a, const Point3& b) { return a + (b - a) * s; };
            // De Casteljau's construction: repeated interpolation at s, not t, gives the control
            // points of both halves, which share mid.
            const Point3 a1 = lerp(c.p0, c.p1), b1 = lerp(c.p1, c.p2), c1 = lerp(c.p2, c.p3);
            const Point3 a2 = lerp(a1, b1), b2 = lerp(b1, c1);
            const Point3 mid = lerp(a2, b2);
            return {CubicSegment{c.p0, a1, a2, mid}, CubicSegment{mid, b2, c1, c.p3}};
          }},
      segment);
}

std::vector<Point3> sample_segment(const Segment3& segment, std::size_t n) {
  std::vector<Point3> points;
  points.reserve(n + 1);
  // Each cubic sample rebuilds the length table. With n = 0 the loop and its division are skipped
  // and just the end point is returned.
  for (std::size_t i = 0; i < n; ++i)
    points.push_back(segment_point_at(segment, static_cast<double>(i) / static_cast<double>(n)));
  points.push_back(segment_point_at(segment, 1.0));
  return points;
}

std::pair<Vector3, Vector3> segment_end_tangent(const Segment3& segment) {
  return std::visit(
      Overloaded{[](const LineSegment& l) -> std::pair<Vector3, Vector3> {
                   const Vector3 d = first_direction({l.end - l.start});
                   return {d, d};
                 },
                 [](const ArcSegment& a) -> std::pair<Vector3, Vector3> {
                   const ArcFrame f = checked_arc(a);
                   return {f.y_axis,
                           f.x_axis * -std::sin(f.angle) + f.y_axis * std::cos(f.angle)};
                 },
                 [](const CubicSegment& c) -> std::pair<Vector3, Vector3> {
                   // A control point that coincides with the end gives no direction, so farther
                   // ones are tried in turn. The differences are ordered so that both tangents
                   // point forward along the curve.
                   return {first_direction({c.p1 - c.p0, c.p2 - c.p0, c.p3 - c.p0}),
                           first_direction({c.p3 - c.p2, c.p3 - c.p1, c.p3 - c.p0})};
                 }},
      segment);
}

// An arc's middle point lies between its ends in either direction, so it stays, while the frame's
// normal flips. Points are swapped, not recomputed, so reversing twice restores the segment
// exactly.
Segment3 reversed(const Segment3& segment) {
  return std::visit(
      Overloaded{[](const LineSegment& l) -> Segment3 { return LineSegment{l.end, l.start}; },
                 [](const ArcSegment& a) -> Segment3 { return ArcSegment{a.end, a.mid, a.start}; },
                 [](const CubicSegment& c) -> Segment3 {
                   return CubicSegment{c.p3, c.p2, c.p1, c.p0};
                 }},
      segment);
}

}  // namespace vantorel::kernel::api::skin
