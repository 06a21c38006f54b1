#include "kernel/adapter/modeling/profile_faces.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/profile_edges.hpp"
#include "kernel/api/skin/segments.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/planar_loops.hpp"
#include "kernel/geometry/polygon.hpp"
#include "kernel/modeling/profile_build_error.hpp"

namespace vantorel::kernel::adapter {

using core::Point2;
using core::Point3;
using core::Vector3;
using modeling::ProfileBuildError;

namespace profile {

std::vector<Point3> sample_polygon(std::span<const topology::Wire> wires) {
  std::vector<Point3> points;
  for (const topology::Wire& wire : wires)
    for (const topology::Edge& e : wire) {
      points.push_back(e.front().point());
      const geometry::Curve curve =
          e.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); });
      const auto [t0, t1] = curve.parameter_range();
      points.push_back(curve.evaluate((t0 + t1) / 2.0));
    }
  return points;
}

std::optional<Vector3> wires_normal(std::span<const topology::Wire> wires) {
  const std::vector<Point3> points = sample_polygon(wires);
  if (points.empty()) return std::nullopt;
  Vector3 sum;
  for (const Point3& p : points) sum += p.to_vec();
  const Point3 c = Point3::from_vec(sum / static_cast<double>(points.size()));
  Vector3 area;
  for (std::size_t i = 0; i < points.size(); ++i)
    area += core::cross(points[i] - c, points[(i + 1) % points.size()] - c);
  // NaN components count as no normal as well.
  if (!(std::abs(area.x) > kSmallestArea) && !(std::abs(area.y) > kSmallestArea) &&
      !(std::abs(area.z) > kSmallestArea))
    return std::nullopt;
  return core::normalize(area);
}

std::vector<Point2> project_wire(const topology::Wire& wire, const Vector3& x, const Vector3& y) {
  std::vector<Point2> polygon;
  for (const Point3& p : sample_polygon(std::span(&wire, 1)))
    polygon.emplace_back(core::dot(p.to_vec(), x), core::dot(p.to_vec(), y));
  return polygon;
}

}  // namespace profile

namespace {

KernelError face_refusal(const ProfileBuildError& error) {
  return KernelError::invalid("cannot make a planar face from the profile: " +
                              std::string(modeling::to_string(error)));
}

Point2 mean_point(const std::vector<Point2>& polygon) {
  double x = 0.0, y = 0.0;
  for (const Point2& p : polygon) {
    x += p.x;
    y += p.y;
  }
  const double n = static_cast<double>(polygon.size());
  return {x / n, y / n};
}

// Puts the outer wire in front and winds the wires about n: the outer
// counter-clockwise, the holes clockwise.
KernelResult<std::vector<topology::Wire>> arrange_wires(std::vector<topology::Wire> wires,
                                                        const Vector3& n) {
  const auto [x, y] = geometry::plane_axes_of_normal(n);
  if (wires.size() == 1) {
    if (geometry::polygon_signed_area(profile::project_wire(wires[0], x, y)) < 0.0)
      wires[0] = wires[0].inverse();
    return wires;
  }
  std::vector<double> areas;
  std::size_t outer = 0;
  for (std::size_t i = 0; i < wires.size(); ++i) {
    areas.push_back(geometry::polygon_signed_area(profile::project_wire(wires[i], x, y)));
    if (std::abs(areas[i]) >= std::abs(areas[outer])) outer = i;
  }
  if (areas[outer] < 0.0) wires[outer] = wires[outer].inverse();
  const std::vector<Point2> outer_polygon = profile::project_wire(wires[outer], x, y);
  for (std::size_t i = 0; i < wires.size(); ++i) {
    if (i == outer) continue;
    const Point2 test = mean_point(profile::project_wire(wires[i], x, y));
    if (!geometry::polygon_contains_point_2d(outer_polygon, test.x, test.y))
      return base::Err(face_refusal(ProfileBuildError::of(ProfileBuildError::Kind::AmbiguousNesting)));
    if (areas[i] > 0.0) wires[i] = wires[i].inverse();
  }
  // The last wire takes the outer one's place; the outer one goes in front.
  topology::Wire lead = std::move(wires[outer]);
  if (outer + 1 != wires.size()) wires[outer] = std::move(wires.back());
  wires.pop_back();
  wires.insert(wires.begin(), std::move(lead));
  return wires;
}

// ---- loops crossing each other
// The loops are compared in the sketch plane's own (u, v) coordinates, each
// as a fine polygon: lines by their ends, arcs and cubics (a circle is four
// quarter arcs) by kCurvePieceSamples chords each, whose points lie on the
// true curves; a circle's hole that keeps clear of the outline by more than
// a chord's sag, 7.5e-5 of its radius, is never taken for a crossing.
constexpr std::size_t kCurvePieceSamples = 64;

// A loop's fine polygon and its sag: the farthest its chords stray from the
// curves they stand for (measured at each chord's middle parameter; 0 for
// straight sides).
struct LoopPolygon {
  std::vector<Point2> points;
  double sag = 0.0;
};

double distance_to_segment(const Point2& p, const Point2& a, const Point2& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double t =
      len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The loop's polygon; none when the loop has no shape to compare (its own
// conversion will refuse it).
std::optional<LoopPolygon> loop_polygon(const api::skin::ProfileLoop& loop) {
  static const api::skin::ProfilePlane uv{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  auto segments = api::skin::profile_loop_to_segments(uv, loop);
  if (!segments) return std::nullopt;
  LoopPolygon out;
  std::vector<Point2>& polygon = out.points;
  const auto at = [](const api::skin::Segment3& segment, double t) {
    const Point3 p = api::skin::segment_point_at(segment, t);
    return Point2(p.x, p.y);
  };
  for (const api::skin::Segment3& segment : *segments) {
    const bool straight = std::holds_alternative<api::skin::LineSegment>(segment);
    const std::size_t n = straight ? 1 : kCurvePieceSamples;
    const double step = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
      const Point2 p = at(segment, static_cast<double>(k) * step);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      polygon.push_back(p);
      if (straight) continue;
      const double sag = distance_to_segment(at(segment, (static_cast<double>(k) + 0.5) * step), p,
                                             at(segment, static_cast<double>(k + 1) * step));
      if (std::isfinite(sag)) out.sag = std::max(out.sag, sag);
    }
  }
  if (polygon.size() < 3) return std::nullopt;
  return out;
}

struct Rectangle {
  Point2 low, high;
};

Rectangle bounds(const std::vector<Point2>& polygon) {
  Rectangle r{polygon.front(), polygon.front()};
  for (const Point2& p : polygon) {
    r.low = Point2(std::min(r.low.x, p.x), std::min(r.low.y, p.y));
    r.high = Point2(std::max(r.high.x, p.x), std::max(r.high.y, p.y));
  }
  return r;
}

bool overlap(const Rectangle& a, const Rectangle& b) {
  return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y && b.low.y <= a.high.y;
}

double turn(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether the closed polygons a and b cross: some edge of one passes from
// one side of an edge of the other to its other side.
bool polygons_cross(const std::vector<Point2>& a, const std::vector<Point2>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Point2& p = a[i];
    const Point2& q = a[(i + 1) % a.size()];
    for (std::size_t j = 0; j < b.size(); ++j) {
      const Point2& r = b[j];
      const Point2& s = b[(j + 1) % b.size()];
      if (std::max(p.x, q.x) < std::min(r.x, s.x) || std::max(r.x, s.x) < std::min(p.x, q.x) ||
          std::max(p.y, q.y) < std::min(r.y, s.y) || std::max(r.y, s.y) < std::min(p.y, q.y))
        continue;
      const double d1 = turn(r, s, p), d2 = turn(r, s, q);
      const double d3 = turn(p, q, r), d4 = turn(p, q, s);
      if (((d1 < 0 && d2 > 0) || (d1 > 0 && d2 < 0)) && ((d3 < 0 && d4 > 0) || (d3 > 0 && d4 < 0)))
        return true;
    }
  }
  return false;
}

// Whether some vertex of a lies inside b (`inside`) or outside it, farther
// than `touch` from b's sides: a loop that only touches another, curved
// sides included, has every vertex within the chords' sag of the other.
bool vertex_beyond(const std::vector<Point2>& a, const std::vector<Point2>& b, bool inside,
                   double touch) {
  for (const Point2& p : a) {
    if (geometry::polygon_contains_point_2d(b, p.x, p.y) != inside) continue;
    bool near = false;
    for (std::size_t j = 0; j < b.size() && !near; ++j)
      near = distance_to_segment(p, b[j], b[(j + 1) % b.size()]) <= touch;
    if (!near) return true;
  }
  return false;
}

// Polygons whose sides cross while each stays on its side of the other
// within twice the sum of their sags (a circle touching a round outline from
// inside, whose chords pass over each other near the touching point) touch;
// the slack of a billionth of their size covers the rounding of straight
// sides that meet.
constexpr double kTouchSlack = 1e-9;

double touch_distance(const LoopPolygon& a, const LoopPolygon& b, const Rectangle& box) {
  const double size = std::hypot(box.high.x - box.low.x, box.high.y - box.low.y);
  return 2.0 * (a.sag + b.sag) + kTouchSlack * size;
}

// A hole crosses the outline when their sides cross and some vertex of the
// hole lies outside the outline or some vertex of the outline inside the hole.
bool hole_crosses_outline(const LoopPolygon& hole, const LoopPolygon& outer,
                          const Rectangle& outer_box) {
  if (!polygons_cross(hole.points, outer.points)) return false;
  const double touch = touch_distance(hole, outer, outer_box);
  return vertex_beyond(hole.points, outer.points, false, touch) ||
         vertex_beyond(outer.points, hole.points, true, touch);
}

// Two holes cross when their sides cross and a vertex of one lies inside the other.
bool holes_cross(const LoopPolygon& a, const LoopPolygon& b, const Rectangle& box) {
  if (!polygons_cross(a.points, b.points)) return false;
  const double touch = touch_distance(a, b, box);
  return vertex_beyond(a.points, b.points, true, touch) ||
         vertex_beyond(b.points, a.points, true, touch);
}

// The first hole that crosses the outer loop, then the first pair of holes
// that cross or lie one inside the other: such a region has no face of one
// outline with separate holes in it. Loops that only touch are no crossing.
std::optional<std::string> crossing_loops(const api::skin::PlanarProfile& profile) {
  if (profile.holes.empty()) return std::nullopt;
  const std::optional<LoopPolygon> outer = loop_polygon(profile.outer);
  if (!outer) return std::nullopt;
  std::vector<std::optional<LoopPolygon>> holes;
  std::vector<Rectangle> boxes;
  for (const api::skin::ProfileLoop& hole : profile.holes) {
    holes.push_back(loop_polygon(hole));
    boxes.push_back(holes.back() ? bounds(holes.back()->points) : Rectangle{});
  }
  const Rectangle outer_box = bounds(outer->points);
  for (std::size_t i = 0; i < holes.size(); ++i)
    if (holes[i] && overlap(boxes[i], outer_box) &&
        hole_crosses_outline(*holes[i], *outer, outer_box))
      return "hole " + std::to_string(i) + " crosses the outline";
  for (std::size_t i = 0; i < holes.size(); ++i)
    for (std::size_t j = i + 1; j < holes.size(); ++j) {
      if (!holes[i] || !holes[j] || !overlap(boxes[i], boxes[j])) continue;
      const std::string pair = std::to_string(i) + " and " + std::to_string(j);
      if (holes_cross(*holes[i], *holes[j], outer_box))
        return "holes " + pair + " cross each other";
      // Not crossing, so one vertex inside (beyond a touch) puts the whole hole inside.
      const double touch = touch_distance(*holes[i], *holes[j], outer_box);
      if (vertex_beyond(holes[j]->points, holes[i]->points, true, touch))
        return "hole " + std::to_string(j) + " lies inside hole " + std::to_string(i);
      if (vertex_beyond(holes[i]->points, holes[j]->points, true, touch))
        return "hole " + std::to_string(i) + " lies inside hole " + std::to_string(j);
    }
  return std::nullopt;
}

KernelResult<topology::Face> profile_face(const api::skin::PlanarProfile& profile) {
  if (std::optional<std::string> crossing = crossing_loops(profile))
    return base::Err(
        KernelError::invalid("cannot make a planar face from the profile: " + *crossing));
  std::vector<topology::Wire> wires;
  wires.reserve(1 + profile.holes.size());
  KernelResult<topology::Wire> outer = profile::profile_path_to_wire(profile.plane, profile.outer);
  if (!outer) return base::Err(std::move(outer).error());
  wires.push_back(std::move(outer).value());
  for (const api::skin::ProfileLoop& hole : profile.holes) {
    KernelResult<topology::Wire> wire = profile::profile_path_to_wire(profile.plane, hole);
    if (!wire) return base::Err(std::move(wire).error());
    wires.push_back(std::move(wire).value());
  }
  const std::optional<Vector3> n = profile::wires_normal(wires);
  if (!n) return base::Err(face_refusal(ProfileBuildError::of(ProfileBuildError::Kind::NotOnOnePlane)));
  KernelResult<std::vector<topology::Wire>> arranged = arrange_wires(std::move(wires), *n);
  if (!arranged) return base::Err(std::move(arranged).error());
  base::Result<topology::Face, ProfileBuildError> face =
      planar_face_from_wires(std::move(arranged).value());
  if (!face) return base::Err(face_refusal(face.error()));
  topology::Face built = std::move(face).value();
  const std::optional<Vector3> m = planar_face_normal(built);
  if (m && core::dot(*m, profile.plane.normal) < 0.0) built.invert();
  return built;
}

}  // namespace

KernelResult<api::ShapeHandle> sketch_profile_operation(const api::skin::PlanarProfile& profile) {
  return guarded(kSketchProfileLabel, [&]() -> KernelResult<api::ShapeHandle> {
    KernelResult<topology::Face> face = profile_face(profile);
    if (!face) return base::Err(std::move(face).error());
    return make_face_handle(std::move(face).value());
  });
}

}  // namespace vantorel::kernel::adapter
