/*
 * Turns 2-D outlines on a plane into closed 3-D loops and makes each turn the right way about a
 * direction of travel. profile_loops drives the work: each outline is converted to segments, then
 * handed to orient_loop, which measures its vector area from sample points and reverses it if
 * needed. Conversion rejects shapes that cannot be built, while a loop that encloses nothing is
 * only found when it is oriented. Errors travel up unchanged, and the first one ends the call.
 */
#include "kernel/api/skin/profile_loops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/number_text.hpp"
#include "kernel/api/tolerances.hpp"

namespace vantorel::kernel::api::skin {

namespace {

// How far the squared length of a plane's normal may stray from 1 before the
// circle's frame rescales it: a few rounding steps of a computed unit vector,
// so that unit normals keep their exact bits.
constexpr double kUnitNormalSlack = 1e-12;

// The plane's normal at unit length. The normal spans the circle's second
// axis and projects its start direction: at any other length the circle would
// grow into an ellipse of that many radii. A normal without a usable length
// is kept; the circle's arcs then show whether they exist.
Vector3 unit_normal(const Vector3& normal) {
  const double length2 = core::magnitude2(normal);
  // Returning the vector untouched avoids a division that could alter its last bits. A normal (0,
  // 0, 2) has squared length 4 and goes on to be halved.
  if (std::abs(length2 - 1.0) <= kUnitNormalSlack) return normal;
  const double length = std::sqrt(length2);
  if (!std::isfinite(length) || !(length > kTinyLength)) return normal;
  return normal / length;
}

// Places the circle in a frame of its own: x towards the start, y a quarter turn on about the
// normal. The plane's y axis only helps to place the centre, so the circle turns counter-clockwise
// about the normal.
base::Result<Loop, std::string> circle_segments(const ProfilePlane& plane,
                                                const CircleLoop& circle,
                                                const std::optional<Vector3>& start_direction) {
  const Vector3 normal = unit_normal(plane.normal);
  Vector3 x = plane.x_axis;
  if (start_direction) {
    const Vector3& h = *start_direction;
    // Removes the part along the normal, which needs a unit normal to be exact. With normal (0, 0,
    // 1), a direction (0, 3, 7) leaves (0, 3, 0) and x becomes (0, 1, 0). If almost nothing is
    // left, the plane's x axis stays.
    const Vector3 projected = h - normal * core::dot(h, normal);
    const double length = core::magnitude(projected);
    if (std::isfinite(length) && length > kTinyLength) x = projected / length;
  }
  const Vector3 y = core::cross(normal, x);
  const Point3 centre = plane.point_at(circle.centre);
  auto at = [&](double phi) {
    return centre + (x * std::cos(phi) + y * std::sin(phi)) * circle.radius;
  };
  constexpr double quarter = std::numbers::pi / 2.0;
  Loop loop;
  for (int k = 0; k < 4; ++k) {
    const double a = k * quarter;
    // The end uses (k + 1) * quarter, the very expression from which the next arc computes its
    // start, so neighbouring arcs share identical points. Writing a + quarter could round
    // differently.
    const ArcSegment arc{at(a), at(a + quarter / 2.0), at((k + 1) * quarter)};
    // A radius too small or too large for the plane's coordinates, or axes
    // without a usable length, leave the quarter turns without a circle.
    if (!arc_through_three_points(arc.start, arc.mid, arc.end))
      return base::Err("circle of radius " + base::plain_number(circle.radius) +
                       " is degenerate on its plane");
    loop.push_back(arc);
  }
  return loop;
}

base::Result<Loop, std::string> path_segments(const ProfilePlane& plane, const PathLoop& path) {
  if (path.segments.empty()) return base::Err(std::string("profile path has no segments"));
  // Scaled by the start point alone and never below kProfileShare; the same limit decides which
  // lines are dropped and whether the path needs closing.
  const double tol =
      kProfileShare * std::max({1.0, std::abs(path.start.x), std::abs(path.start.y)});
  // The running end of the path. It moves on even when a line is dropped, so the following segment
  // starts at the dropped line's end, at most tol away from the segment before.
  Point2 q = path.start;
  Loop loop;
  for (const LoopSegment2& segment : path.segments) {
    if (const auto* line = std::get_if<LineTo>(&segment)) {
      if (core::distance(q, line->to) > tol)
        loop.push_back(LineSegment{plane.point_at(q), plane.point_at(line->to)});
      q = line->to;
    } else if (const auto* arc = std::get_if<ArcTo>(&segment)) {
      const Point3 a = plane.point_at(q), b = plane.point_at(arc->through),
                   c = plane.point_at(arc->to);
      // Checked on the 3-D points, since these are what the segment stores. An arc that ends on
      // its own start has no circle and fails here.
      if (!arc_through_three_points(a, b, c))
        return base::Err("arc through " + core::coordinates_text(arc->through) + " is degenerate");
      loop.push_back(ArcSegment{a, b, c});
      q = arc->to;
    } else {
      const CubicTo& cubic = std::get<CubicTo>(segment);
      loop.push_back(CubicSegment{plane.point_at(q), plane.point_at(cubic.c1),
                                  plane.point_at(cubic.c2), plane.point_at(cubic.to)});
      q = cubic.to;
    }
  }
  if (core::distance(q, path.start) > tol)
    loop.push_back(LineSegment{plane.point_at(q), plane.point_at(path.start)});
  // Counts segments, not area: a single line and its closing line make two and pass, to be refused
  // by orient_loop.
  if (loop.size() < 2) return base::Err(std::string("profile path must enclose an area"));
  return loop;
}

}  // namespace

Point3 ProfilePlane::point_at(const Point2& p) const {
  return (origin + x_axis * p.x) + y_axis * p.y;
}

// Leaving out each segment's end keeps a shared corner from being counted twice, as the next
// segment supplies it. A circle of four arcs gives 4 · 8 = 32 points.
std::vector<Point3> loop_samples(const Loop& loop) {
  std::vector<Point3> samples;
  for (const Segment3& segment : loop) {
    const std::size_t m = std::holds_alternative<LineSegment>(segment) ? 1 : 8;
    for (std::size_t k = 0; k < m; ++k)
      samples.push_back(segment_point_at(segment, static_cast<double>(k) / static_cast<double>(m)));
  }
  return samples;
}

std::pair<Point3, Vector3> loop_centre_and_area(const Loop& loop) {
  const std::vector<Point3> s = loop_samples(loop);
  // Without samples the mean would divide by zero, so the empty loop is answered apart.
  if (s.empty()) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {Point3(nan, nan, nan), Vector3(0, 0, 0)};
  }
  Vector3 sum(0, 0, 0);
  for (const Point3& p : s) sum += p.to_vec();
  const Point3 c = Point3::from_vec(sum / static_cast<double>(s.size()));
  // Adds the cross products of the triangles from c to neighbouring samples, the last joined to
  // the first. For a square of side 2 each is 2 long, together 8, and half of that is the area 4.
  // Curves count as polygons through their samples, which is enough to tell the turning sense.
  Vector3 area(0, 0, 0);
  for (std::size_t i = 0; i < s.size(); ++i)
    area += core::cross(s[i] - c, s[(i + 1) % s.size()] - c);
  return {c, area * 0.5};
}

base::Result<Loop, std::string> profile_loop_to_segments(
    const ProfilePlane& plane, const ProfileLoop& loop,
    const std::optional<Vector3>& start_direction) {
  // The radius test is negated so that NaN is refused along with zero and negative values. The
  // start direction matters to circles alone; a path begins at its own start.
  if (const auto* circle = std::get_if<CircleLoop>(&loop)) {
    if (!(circle->radius > 0.0))
      return base::Err("invalid circle radius " + base::plain_number(circle->radius));
    return circle_segments(plane, *circle, start_direction);
  }
  return path_segments(plane, std::get<PathLoop>(loop));
}

// Compares the loop's area vector with the direction of travel. The area is checked before the
// direction, so a loop failing both reports its area, and both lengths must be usable before they
// divide.
base::Result<Loop, std::string> orient_loop(const Loop& loop, const Vector3& direction,
                                            bool is_outer, std::string_view label) {
  const Vector3 area = loop_centre_and_area(loop).second;
  const double a = core::magnitude(area);
  if (!std::isfinite(a) || a <= kTinyLength)
    return base::Err(std::string(label) + " encloses no area");
  const double d = core::magnitude(direction);
  if (!std::isfinite(d) || d <= kTinyLength)
    return base::Err(std::string(label) + ": no direction of travel");
  // The cosine of the angle between the two vectors. Below 0.001 the direction lies within about
  // 0.06° of the loop's plane, too close for the sign to decide the turning sense.
  const double k = core::dot(direction / d, area / a);
  if (std::abs(k) < 0.001)
    return base::Err(std::string(label) +
                     " lies along the direction of travel (its plane must cross the loft/sweep "
                     "path)");
  // An outer loop is kept when k is positive, a hole when it is negative.
  if (is_outer == (k > 0.0)) return loop;
  Loop reversed_loop;
  reversed_loop.reserve(loop.size());
  // The order of the segments and each segment itself are both reversed, so that ends still meet
  // starts. The last segment comes first and now leaves from the point where it used to end.
  for (auto it = loop.rbegin(); it != loop.rend(); ++it) reversed_loop.push_back(reversed(*it));
  return reversed_loop;
}

base::Result<std::vector<Loop>, std::string> profile_loops(const PlanarProfile& profile,
                                                           const Vector3& direction) {
  std::vector<Loop> loops;
  auto add = [&](const ProfileLoop& loop, bool is_outer,
                 std::string_view label) -> base::Result<void, std::string> {
    // No start direction is passed, so circles here begin on the plane's x axis.
    auto segments = profile_loop_to_segments(profile.plane, loop);
    if (!segments) return base::Err(std::move(segments.error()));
    auto oriented = orient_loop(*segments, direction, is_outer, label);
    if (!oriented) return base::Err(std::move(oriented.error()));
    loops.push_back(std::move(*oriented));
    return {};
  };
  if (auto r = add(profile.outer, true, "the profile"); !r) return base::Err(std::move(r.error()));
  for (const ProfileLoop& hole : profile.holes)
    if (auto r = add(hole, false, "a profile hole"); !r) return base::Err(std::move(r.error()));
  return loops;
}

}  // namespace vantorel::kernel::api::skin
