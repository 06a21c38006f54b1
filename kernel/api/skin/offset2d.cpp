// Notation: V(i) the start of segment i of the (closed) input path, W(i) the
// new vertex, s the distance signed by the loop's turning sense (so that a
// positive distance always moves walls inwards), τ = 1e-9·K the tolerance of
// a path whose points reach K millimetres from the origin.
#include "kernel/api/skin/offset2d.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/api/tolerances.hpp"

namespace vantorel::kernel::api::skin {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

using core::Vector2;

// Brings an angle into [0, 2π). A tiny negative remainder plus 2π can round to 2π itself, so that
// case becomes 0 and the upper bound stays excluded.
double wrap(double angle) {
  double a = std::fmod(angle, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  if (a >= kTwoPi) a = 0.0;
  return a;
}

Point2 end_of(const LoopSegment2& segment) {
  return std::visit([](const auto& s) { return s.to; }, segment);
}

// A straight wall after the offset. The direction has unit length, which project and line_circle
// rely on when they read dot products as distances along the line.
struct LineWall {
  Point2 point;
  Vector2 direction;
};
// A round wall after the offset: the radius is the new one, while the sweep is still that of the
// input arc, kept so that the rebuilt arc can be compared with it.
struct CircleWall {
  Point2 centre;
  double radius;
  bool counter_clockwise;
  double sweep;
};
using Wall = std::variant<LineWall, CircleWall>;

// Gives the point of the wall closest to v. On a circle v must differ from the centre; the caller
// passes an end of the input arc, which lies at the old radius from it.
Point2 project(const Wall& wall, const Point2& v) {
  if (const auto* line = std::get_if<LineWall>(&wall))
    return line->point + line->direction * core::dot(v - line->point, line->direction);
  const auto& c = std::get<CircleWall>(wall);
  const Vector2 d = v - c.centre;
  return c.centre + d * (c.radius / core::magnitude(d));
}

// The one of two candidate points nearer to m.
std::optional<Point2> nearer(const Point2& m, const Point2& p, const Point2& q) {
  return core::distance2(p, m) <= core::distance2(q, m) ? p : q;
}

// Solves t² + 2bt + |f|² − r² = 0 for the distance t along the line from l.point. The negated test
// also treats a NaN discriminant as no meeting.
std::optional<Point2> line_circle(const LineWall& l, const CircleWall& c, const Point2& m) {
  const Vector2 f = l.point - c.centre;
  const double b = core::dot(f, l.direction);
  const double disc = b * b - (core::magnitude2(f) - c.radius * c.radius);
  if (!(disc >= 0.0)) return std::nullopt;
  const double root = std::sqrt(disc);
  return nearer(m, l.point + l.direction * (-b - root), l.point + l.direction * (-b + root));
}

// The point m only decides between two crossings when a circle takes part; two lines cross once
// or, when nearly parallel, give nothing.
std::optional<Point2> meet(const Wall& a, const Wall& b, const Point2& m) {
  const auto* la = std::get_if<LineWall>(&a);
  const auto* lb = std::get_if<LineWall>(&b);
  if (la && lb) {
    const double cross = core::cross(la->direction, lb->direction);
    if (std::abs(cross) < kParallelCross) return std::nullopt;
    const double t = core::cross(lb->point - la->point, lb->direction) / cross;
    return la->point + la->direction * t;
  }
  if (la) return line_circle(*la, std::get<CircleWall>(b), m);
  if (lb) return line_circle(*lb, std::get<CircleWall>(a), m);
  const auto& c1 = std::get<CircleWall>(a);
  const auto& c2 = std::get<CircleWall>(b);
  const Vector2 d = c2.centre - c1.centre;
  const double dist = core::magnitude(d);
  if (dist < kConcentric || dist > c1.radius + c2.radius || dist < std::abs(c1.radius - c2.radius))
    return std::nullopt;
  // The distance from the first centre to the common chord, with h half that chord. Radii 5 and 5
  // at distance 6 give along = 36 / 12 = 3 and h = 4. Where the circles just touch, rounding can
  // push the difference below zero, hence the clamp.
  const double along = (dist * dist + c1.radius * c1.radius - c2.radius * c2.radius) / (2 * dist);
  const double h = std::sqrt(std::max(0.0, c1.radius * c1.radius - along * along));
  const Vector2 u = d / dist;
  const Point2 base = c1.centre + u * along;
  const Vector2 n(-u.y, u.x);
  return nearer(m, base + n * h, base - n * h);
}

}  // namespace

std::optional<ArcThroughPoints> arc_through_points_2d(const Point2& s, const Point2& m,
                                                      const Point2& e) {
  // Four times the signed area of the triangle s, m, e: (1, 0), (0, 1), (-1, 0) give 4. The centre
  // is divided by it, so a value too small for the size of the coordinates is refused; the limit
  // grows with the square of that size, as an area does.
  const double d = 2.0 * (s.x * (m.y - e.y) + m.x * (e.y - s.y) + e.x * (s.y - m.y));
  const double size = 1.0 + core::magnitude(s.to_vec()) + core::magnitude(m.to_vec()) +
                      core::magnitude(e.to_vec());
  if (kCollinearArcShare * size * size > std::abs(d) || std::isnan(d)) return std::nullopt;
  const double s2 = core::magnitude2(s.to_vec()), m2 = core::magnitude2(m.to_vec()),
               e2 = core::magnitude2(e.to_vec());
  ArcThroughPoints arc;
  arc.centre = Point2((s2 * (m.y - e.y) + m2 * (e.y - s.y) + e2 * (s.y - m.y)) / d,
                      (s2 * (e.x - m.x) + m2 * (s.x - e.x) + e2 * (m.x - s.x)) / d);
  arc.radius = core::distance(s, arc.centre);
  auto angle = [&](const Point2& p) { return std::atan2(p.y - arc.centre.y, p.x - arc.centre.x); };
  const double ts = angle(s), tm = angle(m), te = angle(e);
  // Both angles run counter-clockwise from s, so meeting m before e means a counter-clockwise arc.
  // From (1, 0) through (0, -1) to (0, 1), to_m is 3π/2 and to_e is π/2: the arc is clockwise and
  // sweeps 3π/2.
  const double to_m = wrap(tm - ts), to_e = wrap(te - ts);
  arc.counter_clockwise = to_e > to_m;
  arc.sweep = arc.counter_clockwise ? to_e : wrap(ts - te);
  return arc;
}

// Sums the shoelace terms of the chords and corrects each arc by the area between it and its
// chord. A cubic, or an arc without a circle, counts with its chord alone.
double profile_signed_area(const ProfileLoop& loop) {
  if (const auto* circle = std::get_if<CircleLoop>(&loop))
    return std::numbers::pi * circle->radius * circle->radius;
  const auto& path = std::get<PathLoop>(loop);
  double area = 0.0;
  Point2 p = path.start;
  for (const LoopSegment2& segment : path.segments) {
    const Point2 q = end_of(segment);
    area += (p.x * q.y - p.y * q.x) / 2.0;
    if (const auto* arc = std::get_if<ArcTo>(&segment)) {
      if (const auto a = arc_through_points_2d(p, arc->through, q)) {
        // Also right for sweeps beyond π, where the sine turns negative and enlarges the piece. A
        // half circle of radius 2 gives 4·(π − 0) / 2 = 2π.
        const double bulge = a->radius * a->radius * (a->sweep - std::sin(a->sweep)) / 2.0;
        area += a->counter_clockwise ? bulge : -bulge;
      }
    }
    p = q;
  }
  if (!(p == path.start)) area += (p.x * path.start.y - p.y * path.start.x) / 2.0;
  return area;
}

// Moves the line or circle under each segment first, then finds the vertices where neighbouring
// walls meet, and last rebuilds the segments, checking each against its original. The first failed
// check supplies the error text.
base::Result<ProfileLoop, std::string> offset_profile_2d(const ProfileLoop& loop, double x) {
  if (!std::isfinite(x)) return base::Err(std::string("offset distance is not finite"));
  if (const auto* circle = std::get_if<CircleLoop>(&loop)) {
    if (std::max(circle->radius, 1.0) * kVanishShare >= circle->radius - x)
      return base::Err("a circle of radius " + base::fixed_number(circle->radius, 4) +
                       " vanishes (offset " + base::fixed_number(x, 4) + ")");
    return ProfileLoop(CircleLoop{circle->centre, circle->radius - x});
  }
  const auto& input = std::get<PathLoop>(loop);
  // Must come before the spline check, so that a zero distance accepts any path as it is.
  if (x == 0.0) return loop;
  for (const LoopSegment2& segment : input.segments)
    if (std::holds_alternative<CubicTo>(segment))
      return base::Err(std::string("profiles with spline segments cannot be offset"));
  if (input.segments.empty()) return base::Err(std::string("profile path has no segments"));

  double k = 1.0;
  auto widen = [&](const Point2& p) {
    const double m = core::magnitude(p.to_vec());
    if (!std::isnan(m)) k = std::max(k, m);
  };
  widen(input.start);
  for (const LoopSegment2& segment : input.segments) widen(end_of(segment));
  const double tau = kProfileShare * k;

  // The copy gets an explicit closing line if its end misses the start by more than tau. A smaller
  // gap is absorbed: next() of the last segment wraps to v[0], which replaces that segment's own
  // end.
  PathLoop path = input;
  if (core::distance(end_of(path.segments.back()), path.start) > tau)
    path.segments.push_back(LineTo{path.start});
  const std::size_t n = path.segments.size();
  std::vector<Point2> v(n);
  v[0] = path.start;
  for (std::size_t i = 1; i < n; ++i) v[i] = end_of(path.segments[i - 1]);
  auto next = [&](std::size_t i) { return v[(i + 1) % n]; };

  const double area = profile_signed_area(path);
  if (kNoAreaShare * k * k > std::abs(area) || std::isnan(area))
    return base::Err(std::string("profile encloses no area"));
  // The walls below move to the left of their travel by s. Left is inside on a counter-clockwise
  // loop and outside on a clockwise one, so there the sign flips.
  const double s = area > 0.0 ? x : -x;

  std::vector<Wall> walls;
  walls.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (std::holds_alternative<LineTo>(path.segments[i])) {
      const Vector2 d = next(i) - v[i];
      const double length = core::magnitude(d);
      if (!(length > tau))
        return base::Err("segment " + std::to_string(i) + " has zero length");
      const Vector2 u = d / length;
      walls.push_back(LineWall{v[i] + Vector2(-u.y, u.x) * s, u});
    } else {
      const auto& arc = std::get<ArcTo>(path.segments[i]);
      const auto a = arc_through_points_2d(v[i], arc.through, next(i));
      if (!a) return base::Err("arc segment " + std::to_string(i) + " is degenerate");
      // A counter-clockwise arc has its centre on the left, so moving left by s shortens the
      // radius; a clockwise one grows. Radius 2 with s = 2.5 would leave -0.5 and is refused.
      const double radius = a->counter_clockwise ? a->radius - s : a->radius + s;
      if (!(radius > tau))
        return base::Err("arc segment " + std::to_string(i) + " (radius " +
                         base::fixed_number(a->radius, 4) +
                         ") vanishes; the draft or offset is too large");
      walls.push_back(CircleWall{a->centre, radius, a->counter_clockwise, a->sweep});
    }
  }

  std::vector<Point2> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Wall& before = walls[(i + n - 1) % n];
    const Wall& here = walls[i];
    // Where the old vertex lands on each of its two walls. At a tangent joint both land on the
    // same point; at a sharp corner they differ.
    const Point2 a = project(before, v[i]), b = project(here, v[i]);
    const Point2 m = core::midpoint(a, b);
    // Tangent or collinear neighbours are settled here, because meet would find parallel lines, or
    // a discriminant that rounding can make negative.
    if (core::distance(a, b) <= kCornerMeetShare * std::max(k, std::abs(x))) {
      w[i] = m;
      continue;
    }
    const std::optional<Point2> corner = meet(before, here, m);
    if (!corner)
      return base::Err("the walls next to vertex " + std::to_string(i) + " " + core::coordinates_text(v[i]) +
                       " no longer meet; the draft or offset is too large");
    w[i] = *corner;
  }

  PathLoop result;
  result.start = w[0];
  for (std::size_t i = 0; i < n; ++i) {
    const Point2 to = w[(i + 1) % n];
    if (std::holds_alternative<LineTo>(path.segments[i])) {
      const Vector2 original = next(i) - v[i];
      // The new line must still run the way of the old one. A 10 by 10 square offset by 6 would
      // have its bottom run from x = 6 back to x = 4, a product of -20.
      if (core::dot(to - w[i], original) <= kVanishShare * core::magnitude2(original))
        return base::Err("segment " + std::to_string(i) +
                         " vanishes; the draft or offset is too large");
      result.segments.push_back(LineTo{to});
      continue;
    }
    const auto& c = std::get<CircleWall>(walls[i]);
    const double alpha = std::atan2(w[i].y - c.centre.y, w[i].x - c.centre.x);
    const double beta = std::atan2(to.y - c.centre.y, to.x - c.centre.x);
    const double sweep = wrap(c.counter_clockwise ? beta - alpha : alpha - beta);
    // When the ends of an arc pass each other, the wrapped sweep jumps from near 0 to near 2π. An
    // arc of sweep 1 would then show about 6.2, more than π away from its original.
    if (sweep < kVanishedSweep || std::abs(sweep - c.sweep) > std::numbers::pi)
      return base::Err("arc segment " + std::to_string(i) +
                       " vanishes; the draft or offset is too large");
    // The through point sits halfway along the arc, clear of both ends, so that it fixes the arc's
    // sense when the three points are read back.
    const double mu = c.counter_clockwise ? alpha + sweep / 2.0 : alpha - sweep / 2.0;
    result.segments.push_back(
        ArcTo{c.centre + Vector2(std::cos(mu), std::sin(mu)) * c.radius, to});
  }
  // Segments that each pass can still form a loop of no area or of the opposite turning sense; the
  // product of the two signed areas shows both.
  if (area * profile_signed_area(result) <= 0.0)
    return base::Err(std::string("the profile collapses; the draft or offset is too large"));
  return ProfileLoop(std::move(result));
}

}  // namespace vantorel::kernel::api::skin
