/*
 * Converts curves into sketch entities and decides whether a curve closes on itself. The curve's
 * kind selects the entity, and whole turns become circles or ellipses instead of arcs. A chain
 * becomes a conic if asked for and possible, otherwise a spline built by joining its segments into
 * one B-spline of common degree. Both the conversion and the closedness test share the same notion
 * of a whole turn.
 */
#include "core/sketch/curves/curve_entities.hpp"

#include <algorithm>
#include <cmath>

#include "core/sketch/curves/spline.hpp"

namespace vantorel::core::sketch {

namespace {

// A sweep within this of ±2π is a whole turn (radians).
constexpr double kWholeTurnSlack = 1e-9;
// Weights within this of 1 make no rational curve.
constexpr double kUnitWeight = 1e-12;
// Chain ends meet within this times (size + 1).
constexpr double kClosedChain = 1e-9;

// Holds for either direction, so a clockwise circle counts as well.
bool whole_turn(double sweep) { return std::fabs(std::fabs(sweep) - kFullTurn) < kWholeTurnSlack; }

part::SketchPoint sp(Point2 p) { return {p.x, p.y}; }

// Raises the degree by one without changing the curve: [A, B] becomes [A, (A+B)/2, B]. Blending
// the weighted coordinates keeps rational segments exact. The segment must not be empty, since
// size() − 1 would wrap around.
BezierSegment elevate(const BezierSegment& q) {
  const std::size_t n = q.size() - 1;
  BezierSegment r(n + 2);
  r.front() = q.front();
  r.back() = q.back();
  for (std::size_t j = 1; j <= n; ++j) {
    const double a = static_cast<double>(j) / static_cast<double>(n + 1);
    r[j] = HomogeneousPoint{a * q[j - 1].wx + (1 - a) * q[j].wx, a * q[j - 1].wy + (1 - a) * q[j].wy,
                            a * q[j - 1].w + (1 - a) * q[j].w};
  }
  return r;
}

template <class E>
E with_id(E e, std::string id, bool construction) {
  e.id = std::move(id);
  e.construction = construction;
  return e;
}

}  // namespace

BsplineData bezier_chain_to_bspline(const std::vector<BezierSegment>& segments) {
  // Starting at 1 means a lone point is raised to two coinciding ones, as a spline of degree 0 is
  // not produced.
  std::size_t p = 1;
  for (const BezierSegment& s : segments) p = std::max(p, s.size() - 1);
  std::vector<HomogeneousPoint> collected;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    BezierSegment s = segments[k];
    while (s.size() - 1 < p) s = elevate(s);
    if (k == 0) collected.push_back(s.front());
    // Scaling all three coordinates of a segment leaves its shape alone, so its first weight can
    // be matched to the last one collected: after an end weight of 2, a segment starting at 1 is
    // doubled. Its first point is then skipped as shared, which relies on neighbouring segments
    // meeting.
    const double scale = collected.back().w / s.front().w;
    for (std::size_t i = 1; i <= p; ++i) {
      collected.push_back(HomogeneousPoint{s[i].wx * scale, s[i].wy * scale, s[i].w * scale});
    }
  }
  BsplineData out;
  out.degree = p;
  const std::size_t k = segments.size();
  // End knots appear p + 1 times and inner ones p times, so each unit span reproduces one segment.
  // Two cubics give 0,0,0,0,1,1,1,2,2,2,2: 11 knots for 7 points. The range is 0 to the segment
  // count, not [0, 1].
  out.knots.assign(p + 1, 0.0);
  for (std::size_t i = 1; i < k; ++i) out.knots.insert(out.knots.end(), p, static_cast<double>(i));
  out.knots.insert(out.knots.end(), p + 1, static_cast<double>(k));
  const bool rational = std::any_of(collected.begin(), collected.end(),
                                    [](const HomogeneousPoint& h) { return std::fabs(h.w - 1.0) > kUnitWeight; });
  if (rational) {
    std::vector<double> w;
    for (const HomogeneousPoint& h : collected) w.push_back(h.w);
    out.weights = std::move(w);
  }
  out.points = dehomogenize_points(collected);
  return out;
}

part::SketchEntity entity_from_curve(const Curve2d& curve, std::string id, bool construction,
                                     std::string_view kind_name) {
  if (const auto* line = std::get_if<Curve2d::Line>(&curve.kind)) {
    part::LineEntity e;
    e.start = sp(line->start);
    e.end = sp(line->end);
    return with_id(e, std::move(id), construction);
  }
  if (const auto* arc = std::get_if<Curve2d::Arc>(&curve.kind)) {
    if (whole_turn(arc->sweep)) {
      part::CircleEntity c;
      c.center = sp(arc->center);
      c.radius = arc->radius;
      return with_id(c, std::move(id), construction);
    }
    part::ArcEntity a;
    a.center = sp(arc->center);
    const Point2 p0 = curve.point_at(0.0), p1 = curve.point_at(1.0);
    // The entity receives no sweep, so the ends are stored in counter-clockwise order and a
    // clockwise arc has them swapped.
    a.start = sp(arc->sweep > 0 ? p0 : p1);
    a.end = sp(arc->sweep > 0 ? p1 : p0);
    return with_id(a, std::move(id), construction);
  }
  if (const auto* el = std::get_if<Curve2d::Ellipse>(&curve.kind)) {
    const double lu = std::hypot(el->major.x, el->major.y), lv = std::hypot(el->minor.x, el->minor.y);
    // The curve's major vector may be the shorter one; the longer of the two is stored, as a point
    // on the curve's ellipse rather than a vector.
    const Point2 axis = lu >= lv ? el->major : el->minor;
    const part::SketchPoint major{el->center.x + axis.x, el->center.y + axis.y};
    const double minor = lu >= lv ? lv : lu;
    if (whole_turn(el->sweep)) {
      part::EllipseEntity e;
      e.center = sp(el->center);
      e.major = major;
      e.minor_radius = minor;
      return with_id(e, std::move(id), construction);
    }
    part::EllipticalArcEntity e;
    e.center = sp(el->center);
    e.major = major;
    e.minor_radius = minor;
    // The cross product tells whether the parameter angle grows counter-clockwise. A mirrored
    // frame with a negative sweep turns counter-clockwise again: major (3,0), minor (0,−1) and
    // sweep −1 keep the order of the ends.
    const bool turning = el->major.x * el->minor.y - el->major.y * el->minor.x > 0;
    const Point2 p0 = curve.point_at(0.0), p1 = curve.point_at(1.0);
    const bool forward = turning == (el->sweep > 0);
    e.start = sp(forward ? p0 : p1);
    e.end = sp(forward ? p1 : p0);
    return with_id(e, std::move(id), construction);
  }
  const auto& chain = std::get<Curve2d::Bezier>(curve.kind);
  if (kind_name == "conic" && chain.segments.size() == 1 && chain.segments[0].size() == 3) {
    const BezierSegment& s = chain.segments[0];
    const std::vector<Point2> p = dehomogenize_points(s);
    // Normalising by the end weights makes the result independent of their scale. A quarter circle
    // with weights 1, √½, 1 gives r ≈ 0.707 and rho ≈ 0.414; a parabola, r = 1, gives 0.5.
    const double r = s[1].w / std::sqrt(s[0].w * s[2].w);
    part::ConicEntity c;
    c.start = sp(p[0]);
    c.control = sp(p[1]);
    c.end = sp(p[2]);
    c.rho = r / (1 + r);
    return with_id(c, std::move(id), construction);
  }
  const BsplineData data = bezier_chain_to_bspline(chain.segments);
  part::SplineEntity s;
  for (const Point2& q : data.points) s.points.push_back(sp(q));
  s.kind = part::SplineKind::kControl;
  s.degree = static_cast<std::uint32_t>(data.degree);
  s.weights = data.weights;
  // Knots are stored only if they differ from the vector derived from point count and degree, or
  // if there are weights.
  if (data.weights || data.knots != spline_knot_vector(data.points.size(), data.degree, false)) s.knots = data.knots;
  return with_id(s, std::move(id), construction);
}

bool curve_is_closed(const Curve2d& curve) {
  if (std::holds_alternative<Curve2d::Line>(curve.kind)) return false;
  if (const auto* arc = std::get_if<Curve2d::Arc>(&curve.kind)) return whole_turn(arc->sweep);
  if (const auto* el = std::get_if<Curve2d::Ellipse>(&curve.kind)) return whole_turn(el->sweep);
  // Only chains get here. The end positions are compared, not the tangents, so a chain meeting at
  // a corner is closed; at size 9 the allowed gap is 1e-8.
  const Point2 a = curve.point_at(0.0), b = curve.point_at(1.0);
  return std::hypot(a.x - b.x, a.y - b.y) <= (curve.size() + 1.0) * kClosedChain;
}

}  // namespace vantorel::core::sketch
