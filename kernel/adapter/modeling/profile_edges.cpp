/*
 * Turns a circle, or a path of lines, arcs and cubics in plane coordinates, into a wire of
 * topology edges. A path is copied, closed, checked for short sides and non-finite corners, and
 * its corners become vertices. Each joint is then marked smooth or not, the marks group the
 * segments into runs, and each run yields one edge. Arcs are tested just before they are built,
 * because the arc builder divides by a value that collinear points make zero. Refused input comes
 * back as an error, while a chain of the wrong size or with overflowing parameters panics.
 */
#include "kernel/adapter/modeling/profile_edges.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter::profile {

using api::skin::ArcTo;
using api::skin::CircleLoop;
using api::skin::CubicTo;
using api::skin::LineTo;
using api::skin::LoopSegment2;
using api::skin::PathLoop;
using api::skin::ProfilePlane;
using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;
using core::Vector4;

topology::Edge circle_arc_edge(const topology::Vertex& front, const topology::Vertex& back,
                               const Point3& transit) {
  const Point3 p0 = front.point();
  const Point3 p1 = back.point();
  const Vector3 h = p0 - transit;
  const Vector3 g = p1 - transit;
  // The angle at transit between the two ends is an inscribed angle, so the arc holding transit
  // spans 2π minus twice it. From (1, 0, 0) to (-1, 0, 0) through (0, 1, 0), h and g are
  // perpendicular, inscribed is π/2 and sweep is π.
  const double inscribed = std::atan2(core::magnitude(core::cross(h, g)), core::dot(h, g));
  const double sweep = 2.0 * (std::numbers::pi - inscribed);
  // Circumcentre of the three points, as p0 + α·a + β·b.
  const Vector3 a = p1 - p0;
  const Vector3 b = transit - p0;
  const double e = core::dot(a, a), gg = core::dot(b, b), hh = core::dot(a, b);
  // Zero when the three points are collinear, and the divisor below. For the half circle above, e
  // is 4 and gg and hh are 2, so i is 4 and c is p0 + a/2, the origin.
  const double i = e * gg - hh * hh;
  const Point3 c = p0 + a * ((e * gg - gg * hh) / (2.0 * i)) + b * ((e * gg - e * hh) / (2.0 * i));
  // The order g × h points the axis so that a counter-clockwise turn from p0 meets transit before
  // p1; h × g would send the sweep the other way round.
  const Vector3 n = core::normalize(core::cross(g, h));
  // Pushed into the plane of p0, so that the arc starts exactly there.
  const Point3 centre = c + n * core::dot(p0 - c, n);
  // x and y are as long as the radius, so the placement carries the scale too, and angle 0 falls
  // on p0.
  const Vector3 x = p0 - centre;
  const Vector3 y = core::cross(n, x);
  const core::Matrix4 placement = core::Matrix4::from_cols(
      {x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {n.x, n.y, n.z, 0}, {centre.x, centre.y, centre.z, 1});
  return topology::Edge(front, back, placed_nurbs_arc(0.0, sweep, placement, true));
}

namespace {

// Removes knot r when the curve stays the same without it: the points are
// rebuilt from the left and the last must land on P[r].
bool try_remove_knot(std::vector<double>& u, std::vector<Vector4>& p, std::size_t r) {
  // Knots minus points is the order, 4 for a cubic: two pieces have 11 knots and 7 points.
  const std::size_t k = u.size() - p.size();
  // Keeps the first k and last k knots, which hold the curve to its end points, and stops r - k
  // from wrapping below zero.
  if (r < k || r >= p.size()) return false;
  std::vector<Vector4> q{p[r - k]};
  for (std::size_t i = r - k + 1; i < r; ++i) {
    const double span = u[i + k] - u[i];
    const double alpha = std::abs(span) <= kRemovalTolerance ? 0.0 : (u[r] - u[i]) / span;
    if (std::abs(alpha) <= kRemovalTolerance) break;
    // Undoes a knot insertion, where p[i] = (1 - alpha)·previous + alpha·new. Take points (2, 1),
    // (3, 1), (5, 1) around a joint at 1/3 with r = 4: at i = 3 alpha is 1/3, so the new point is
    // (2, 1) + 3·(1, 0) = (5, 1). That equals p[4], so the knot can go.
    q.push_back(q.back() + (p[i] - q.back()) / alpha);
  }
  const Vector4 last = q.back();
  // The negated <= makes a NaN count as a mismatch. Neither vector has changed yet, so a refusal
  // leaves the curve as it was.
  for (std::size_t c = 0; c < 4; ++c)
    if (!(std::abs(last[c] - p[r][c]) <= kRemovalTolerance)) return false;
  for (std::size_t j = 1; j < q.size(); ++j) p[r - k + j] = q[j];
  p.erase(p.begin() + static_cast<std::ptrdiff_t>(r));
  u.erase(u.begin() + static_cast<std::ptrdiff_t>(r));
  return true;
}

// Scans again from the end after each removal, since the shorter vectors shift the indices and
// change the spans used to test other knots. Each removal shortens u, so the loop ends.
void remove_removable_knots(std::vector<double>& u, std::vector<Vector4>& p) {
  bool removed = true;
  while (removed) {
    removed = false;
    for (std::size_t r = u.size(); r-- > 0;)
      if (try_remove_knot(u, p, r)) {
        removed = true;
        break;
      }
  }
}

}  // namespace

geometry::Curve cubic_chain_curve(const ProfilePlane& plane, std::span<const Point2> points) {
  if (points.size() < 4 || (points.size() - 1) % 3 != 0)
    base::panic("a cubic chain needs 3n + 1 points, got " + std::to_string(points.size()));
  const std::size_t pieces = (points.size() - 1) / 3;
  // sums[i] is where piece i ends in parameter, before scaling; the first piece has length 1. A
  // piece's end derivative is three times its leg over its length, so neighbouring lengths must
  // stand in the ratio of their legs for the speeds to agree. Legs of 1 and 2 give sums {1, 3} and
  // a joint at 1/3.
  std::vector<double> sums{1.0};
  for (std::size_t i = 1; i < pieces; ++i) {
    const Point2 joint = points[3 * i];
    // A zero leg gives no usable ratio, so the joint falls back to 1. The clamp also covers one
    // infinite leg, where the quotient is infinity or 0.
    const double in = core::magnitude(points[3 * i - 1] - joint);
    const double out = core::magnitude(joint - points[3 * i + 1]);
    // Legs too long to measure (both infinite) count as equal.
    const double ratio =
        in > 0.0 && out > 0.0 && !std::isnan(out / in) ? std::clamp(out / in, 0.001, 1000.0) : 1.0;
    const double previous = i == 1 ? 1.0 : sums[i - 1] - sums[i - 2];
    sums.push_back(sums[i - 1] + previous * ratio);
  }
  const double total = sums.back();
  // Ratios multiply along the chain, so 103 joints at the limit of 1000 pass the largest double,
  // and dividing by an infinite total would put NaN in the knots.
  if (!std::isfinite(total))
    base::panic("the parameter lengths of " + std::to_string(pieces) + " cubic pieces overflow");
  // Four knots at 0, three at each inner joint and four at 1, so 4 + 3 + 4 for two pieces, which
  // keeps each Bézier piece as given.
  std::vector<double> knots(4, 0.0);
  for (std::size_t i = 0; i < pieces; ++i)
    for (int m = 0; m < (i + 1 == pieces ? 4 : 3); ++m) knots.push_back(sums[i] / total);
  std::vector<Vector4> control;
  control.reserve(points.size());
  for (const Point2& p : points) {
    const Point3 q = plane.point_at(p);
    control.emplace_back(q.x, q.y, q.z, 1.0);
  }
  if (points.size() >= 7) remove_removable_knots(knots, control);
  return geometry::Curve(geometry::NurbsCurve<Vector4>(
      geometry::BsplineCurve<Vector4>(geometry::KnotVec::from_vec(std::move(knots)),
                                      std::move(control))));
}

namespace {

KernelError refused(std::string message) { return KernelError::invalid(std::move(message)); }

bool finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Point2 end_of(const LoopSegment2& segment) {
  return std::visit([](const auto& s) { return s.to; }, segment);
}

// Largest absolute finite coordinate of the points, at least 1.
double coordinate_scale(std::span<const Point2> points) {
  double scale = 1.0;
  for (const Point2& p : points)
    for (double c : {p.x, p.y})
      if (std::isfinite(c)) scale = std::max(scale, std::abs(c));
  return scale;
}

// The joint between a cubic and the next cubic, when their legs there run
// the same way.
bool smooth_joint(const CubicTo& before, const Point2& joint, const CubicTo& after,
                  double tolerance) {
  const Vector2 a = joint - before.c2;
  const Vector2 b = after.c1 - joint;
  const double la = core::magnitude(a), lb = core::magnitude(b);
  // Legs this short give no reliable direction, so the joint counts as a corner.
  if (!(la > tolerance) || !(lb > tolerance)) return false;
  // The sine is also near zero for legs that point in opposite ways, so the positive dot product
  // is what rules out a cusp.
  return core::dot(a, b) / (la * lb) > 0.0 &&
         std::abs(core::cross(a, b)) / (la * lb) <= kSmoothJointSine;
}

// Counts consecutive segments from index first, wrapping past the last segment to 0.
struct Run {
  std::size_t first;
  std::size_t count;
};

// Segments in edge runs: consecutive smooth joints share an edge; a loop
// that would be one run is cut in two halves, so no edge closes on itself.
std::vector<Run> edge_runs(const std::vector<bool>& smooth) {
  const std::size_t n = smooth.size();
  // Needs n of at least 2, which segment_wire ensures, or one half would be empty. Three segments
  // split into 1 and 2.
  auto halves = [n](std::size_t start) {
    return std::vector<Run>{{start, n / 2}, {(start + n / 2) % n, n - n / 2}};
  };
  // smooth[i] is the joint after segment i, so s0 becomes the first segment that starts at a
  // corner. Starting at 0 regardless could split a run that wraps past the end.
  std::size_t s0 = 0;
  while (s0 < n && smooth[(s0 + n - 1) % n]) ++s0;
  if (s0 == n) return halves(0);
  std::vector<Run> runs;
  std::size_t covered = 0;
  while (covered < n) {
    const std::size_t first = (s0 + covered) % n;
    std::size_t count = 1;
    while (covered + count < n && smooth[(first + count - 1) % n]) ++count;
    // A single corner leaves one run around the whole loop. With smooth {false, true, true, true},
    // s0 is 1 and the halves are segments 1, 2 and 3, 0.
    if (count == n) return halves(s0);
    runs.push_back({first, count});
    covered += count;
  }
  return runs;
}

KernelResult<topology::Wire> circle_wire(const ProfilePlane& plane, const CircleLoop& circle) {
  // Written so that a NaN radius is refused too. A non-finite centre gets the same message, which
  // then shows the radius.
  if (!(circle.radius > kSmallestLength) || !finite(circle.centre))
    return base::Err(refused("invalid circle radius " + base::plain_number(circle.radius)));
  const Point3 centre = plane.point_at(circle.centre);
  return revolve_vertex_edge(centre + circle.radius * plane.x_axis, centre, plane.normal);
}

KernelResult<topology::Wire> segment_wire(const ProfilePlane& plane, const PathLoop& path) {
  if (path.segments.empty()) return base::Err(refused("profile path has no segments"));
  std::vector<LoopSegment2> segments = path.segments;
  std::vector<Point2> ends{path.start};
  for (const LoopSegment2& s : segments) ends.push_back(end_of(s));
  const double scale = coordinate_scale(ends);
  const double s = kFineRelative * scale;
  // An end within s of the start counts as closed, and corners then uses path.start in its place,
  // so the gap disappears.
  if (core::magnitude(ends.back() - path.start) <= s) {
    if (segments.size() < 2) return base::Err(refused("profile path must enclose an area"));
  } else {
    segments.emplace_back(LineTo{path.start});
  }
  if (segments.size() == 2 && std::holds_alternative<LineTo>(segments[0]) &&
      std::holds_alternative<LineTo>(segments[1]))
    return base::Err(refused("profile path must enclose an area"));
  const std::size_t n = segments.size();
  std::vector<Point2> corners{path.start};
  for (std::size_t k = 0; k + 1 < n; ++k) corners.push_back(end_of(segments[k]));
  for (std::size_t k = 0; k < n; ++k) {
    // Measured from corner to corner, so an arc or cubic that returns to its own start is refused
    // as well. A NaN length falls through both comparisons to the finite check.
    const double length = core::magnitude(corners[k] - corners[(k + 1) % n]);
    // A side that is no length at all is named so; one that only the size
    // of the rest makes too short (a 10 mm side beside a 1e13 mm one) is
    // named with its length and that size, so that the real cause shows.
    if (length <= kFineRelative)
      return base::Err(refused("profile path has a zero-length segment at point " +
                               core::coordinates_text(corners[k])));
    if (length <= s)
      return base::Err(refused("profile path has a segment of " + base::plain_number(length) + " mm at point " +
                               core::coordinates_text(corners[k]) + ", too short beside the profile's " +
                               base::plain_number(scale) + " mm coordinates (lengths up to " +
                               base::debug_number(kFineRelative) + " of them count as zero)"));
    if (!finite(corners[k])) return base::Err(refused("profile path has a non-finite point"));
  }
  std::vector<topology::Vertex> vertices;
  vertices.reserve(n);
  for (const Point2& p : corners) vertices.emplace_back(plane.point_at(p));

  const double t = kFineRelative * coordinate_scale(corners);
  // Smooth joints need a cubic on both sides, so lines and arcs stay in runs of one and a longer
  // run holds cubics alone.
  std::vector<bool> smooth(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const auto* before = std::get_if<CubicTo>(&segments[i]);
    const auto* after = std::get_if<CubicTo>(&segments[j]);
    smooth[i] = before && after && smooth_joint(*before, corners[j], *after, t);
  }

  topology::Wire wire;
  for (const Run& run : edge_runs(smooth)) {
    const std::size_t a = run.first;
    const std::size_t b = (a + run.count) % n;
    const LoopSegment2& first = segments[a];
    if (std::holds_alternative<LineTo>(first)) {
      wire.push_back(line_edge(vertices[a], vertices[b]));
    } else if (const auto* arc = std::get_if<ArcTo>(&first)) {
      // A through point that is not finite would give an arc of NaN.
      if (!finite(arc->through)) return base::Err(refused("profile path has a non-finite point"));
      const Vector2 d = corners[b] - corners[a];
      const double chord = core::magnitude(d);
      // The cross product over the chord is the through point's distance from the chord line. With
      // a chord of 2 that distance must exceed 2e-9.
      if (std::abs(core::cross(arc->through - corners[a], d)) <=
          kFineRelative * chord * std::max(chord, 1.0))
        return base::Err(refused("arc through " + core::coordinates_text(arc->through) +
                                 " is degenerate (the three points are collinear)"));
      wire.push_back(circle_arc_edge(vertices[a], vertices[b], plane.point_at(arc->through)));
    } else {
      // Three points per piece after the first corner give the 3n + 1 that the chain needs. Ends
      // come from corners, not piece.to, so the last piece lands on the start itself even after a
      // small miss.
      std::vector<Point2> points{corners[a]};
      for (std::size_t m = 0; m < run.count; ++m) {
        const std::size_t k = (a + m) % n;
        const CubicTo& piece = std::get<CubicTo>(segments[k]);
        points.insert(points.end(), {piece.c1, piece.c2, corners[(k + 1) % n]});
      }
      // The corners were checked earlier; this catches c1 and c2.
      if (!std::all_of(points.begin(), points.end(), finite))
        return base::Err(refused("profile path has a non-finite point"));
      wire.push_back(topology::Edge(vertices[a], vertices[b], cubic_chain_curve(plane, points)));
    }
  }
  return wire;
}

}  // namespace

KernelResult<topology::Wire> profile_path_to_wire(const ProfilePlane& plane,
                                                  const api::skin::ProfileLoop& path) {
  if (const auto* circle = std::get_if<CircleLoop>(&path)) return circle_wire(plane, *circle);
  return segment_wire(plane, std::get<PathLoop>(path));
}

}  // namespace vantorel::kernel::adapter::profile
