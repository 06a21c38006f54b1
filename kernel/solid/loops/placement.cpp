#include "kernel/solid/loops/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/checked.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

using Outcome = VertexPlacement::Outcome;

constexpr std::size_t kSamples = 65;
constexpr double kSampleStep = 0.015625;
constexpr int kHalvings = 60;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The nearest search, else (for a point on the surface where the nearest
// iteration cannot move, such as a sphere's pole) the exact-point search.
std::optional<Point2> surface_foot(const geometry::Surface& s, const Point3& p,
                                   std::optional<Point2> hint, std::size_t trials) {
  if (auto uv = geometry::nearest_parameter(s, p, hint, trials)) return uv;
  return geometry::find_parameter(s, p, hint, trials);
}

// +1 or −1 by the sign bit; NaN for NaN, which differs from everything.
double sign_of(double x) {
  if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
  return std::signbit(x) ? -1.0 : 1.0;
}

VertexPlacement at_end(std::size_t loop, std::size_t position, std::uint8_t end, double parameter) {
  VertexPlacement p;
  p.outcome = Outcome::AtEnd;
  p.end = end;
  p.loop = loop;
  p.position = position;
  p.polyline_parameter = parameter;
  p.crossing_cosine = std::numeric_limits<double>::infinity();
  return p;
}

VertexPlacement no_exact_point() {
  VertexPlacement p;
  p.outcome = Outcome::NoExactPoint;
  return p;
}

struct ExactPoint {
  double t;
  Point3 x;
  double crossing_cosine;
};

// Where C crosses S near Q by sampling the signed distance and bisecting the
// bracket whose midpoint is nearest to Q.
std::optional<ExactPoint> sampled_crossing(const BooleanCurve& c, const geometry::Surface& s,
                                           const Point3& q, Point2& uv) {
  const auto [t0, t1] = c.parameter_range();
  std::optional<Point2> hint = surface_foot(s, q, std::nullopt, 100);
  std::vector<double> ts(kSamples), ds(kSamples);
  std::vector<Point2> uvs(kSamples);
  for (std::size_t k = 0; k < kSamples; ++k) {
    ts[k] = t0 + static_cast<double>(k) * (t1 - t0) * kSampleStep;
    const auto sample = curve_surface_signed_distance(c, s, ts[k], hint);
    if (!sample) return std::nullopt;
    ds[k] = sample->first;
    uvs[k] = sample->second;
    hint = sample->second;
  }
  const auto bracket = [&](std::size_t k) {
    return ds[k] == 0.0 || sign_of(ds[k]) != sign_of(ds[k + 1]);
  };
  const auto mid_distance = [&](std::size_t k) {
    const double d = core::distance2(q, c.evaluate((ts[k] + ts[k + 1]) / 2.0));
    return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
  };
  std::optional<std::size_t> best;
  double best_distance = 0.0;
  for (std::size_t k = 0; k + 1 < kSamples; ++k) {
    if (!bracket(k)) continue;
    if (!best) {
      best = k;
      best_distance = mid_distance(k);
      continue;
    }
    const double d = mid_distance(k);
    if (d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  if (!best) return std::nullopt;
  double a = ts[*best], b = ts[*best + 1], da = ds[*best];
  std::optional<Point2> running = uvs[*best];
  std::optional<double> t;
  for (int i = 0; i < kHalvings && !t; ++i) {
    const double m = (a + b) / 2.0;
    const auto sample = curve_surface_signed_distance(c, s, m, running);
    if (!sample) return std::nullopt;
    running = sample->second;
    if (sample->first == 0.0) {
      t = m;
    } else if (sign_of(sample->first) == sign_of(da)) {
      a = m;
      da = sample->first;
    } else {
      b = m;
    }
  }
  if (!t) t = (a + b) / 2.0;
  const Point3 x = c.evaluate(*t);
  const std::optional<Point2> found = surface_foot(s, x, running, 100);
  if (!found) return std::nullopt;
  if (!coincide(x, s.evaluate(found->x, found->y)) || !(core::distance(q, x) < 0.05))
    return std::nullopt;
  uv = *found;
  return ExactPoint{*t, x, 0.0};
}

// A meeting within kTolerance of the curve and the surface, carried onto
// both: Newton on the curve's parameter against the signed distance to the
// surface, whose normal component is exact to first order however loosely
// the foot is found. Only for a model curve, whose points are its own (an
// intersection curve's are a search's, within the same tolerance). None
// where a step is not finite, the curve runs along the surface, the gap
// ends no smaller than it began, or the point moves farther than
// kTenTolerances: the caller keeps the meeting it had.
std::optional<ExactPoint> settled_meeting(const BooleanCurve& c, const geometry::Surface& s,
                                          const CurveSurfaceMeeting& meeting, Point2& uv) {
  if (!std::holds_alternative<geometry::Curve>(c.kind)) return std::nullopt;
  double t = meeting.parameter;
  std::optional<Point2> at = meeting.uv;
  double start_gap = -1.0, gap = 0.0;
  for (std::size_t step = 0;; ++step) {
    const auto sample = curve_surface_signed_distance(c, s, t, at);
    if (!sample) return std::nullopt;
    at = sample->second;
    gap = std::abs(sample->first);
    if (step == 0) start_gap = gap;
    if (gap == 0.0 || step == kCrossingSettleSteps) break;
    const double slope = core::dot(geometry::normal(s, at->x, at->y), c.derivative(t));
    const double dt = sample->first / slope;
    if (!std::isfinite(dt)) return std::nullopt;
    t -= dt;
    if (std::abs(dt) <= kCrossingSettled * (1.0 + std::abs(t))) {
      const auto last = curve_surface_signed_distance(c, s, t, at);
      if (!last) return std::nullopt;
      at = last->second;
      gap = std::abs(last->first);
      break;
    }
  }
  const Point3 x = c.evaluate(t);
  const bool finite = std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z);
  if (!(gap <= start_gap) || !finite || !(core::distance(x, meeting.point) <= kTenTolerances))
    return std::nullopt;
  uv = *at;
  return ExactPoint{t, x, 0.0};
}

std::optional<ExactPoint> crossing_point(const BooleanCurve& c, const geometry::Surface& s,
                                         const Point3& q) {
  Point2 uv;
  std::optional<ExactPoint> found;
  if (auto meeting = find_curve_surface_meeting(c, std::nullopt, s, std::nullopt, q, 100)) {
    found = settled_meeting(c, s, *meeting, uv);
    if (!found) {
      found = ExactPoint{meeting->parameter, meeting->point, 0.0};
      uv = meeting->uv;
    }
  } else {
    found = sampled_crossing(c, s, q, uv);
    if (!found) return std::nullopt;
  }
  const Vector3 d = c.derivative(found->t);
  const Vector3 n = geometry::normal(s, uv.x, uv.y);
  found->crossing_cosine =
      std::abs(core::dot(d, n)) / std::max(core::magnitude(d), double{kDivisionFloor});
  return found;
}

Vector3 on_plane(const Vector3& v, const Vector3& n) { return v - n * core::dot(v, n); }

double angle_about(const Vector3& n, const Vector3& x, const Vector3& y) {
  const double a = std::atan2(core::dot(n, core::cross(x, y)), core::dot(x, y));
  return a < 0.0 ? a + kTwoPi : a;
}

}  // namespace

std::optional<PolylineEndMatch> find_polyline_end_at(std::size_t loop_index,
                                                     const BoundaryWire<PolylineCurve>& loop,
                                                     const Point3& point, PolylineBoxes* boxes) {
  // Each polyline is read where it lies: a face's loops grow with every
  // curve inserted, and copying them all for every look-up made inserting n
  // curves into one face cost n² copies.
  std::size_t position = 0;
  for (const auto& edge : loop.wire) {
    if (boxes && !boxes->may_pass_within(edge.curve_handle(), point, kHundredTolerances)) {
      ++position;
      continue;
    }
    const std::optional<std::uint8_t> end =
        edge.curve_handle().read([&](const PolylineCurve& polyline) -> std::optional<std::uint8_t> {
          const double last = static_cast<double>(polyline.points.size()) - 1.0;
          if (core::distance(point, polyline_point(polyline, 0.0)) < kHundredTolerances) return 0;
          if (core::distance(point, polyline_point(polyline, last)) < kHundredTolerances) return 1;
          return std::nullopt;
        });
    if (end) return PolylineEndMatch{loop_index, position, *end};
    ++position;
  }
  return std::nullopt;
}

namespace {

// Whether every point within `reach` of `point` lies outside the box
// [lo, hi] in some coordinate. The segment test's offset is (P − a) −
// (b − a)·s, three roundings of values no larger than twice the
// coordinates: 16 ulps of the largest magnitude cover them with room to
// spare. A distance below the reach has every coordinate difference below
// it but for a few ulps of the reach. The room only grows with the box's
// magnitude, so a box holding another rules out no point the other keeps.
bool beyond_box(const Point3& lo, const Point3& hi, double box_magnitude, const Point3& point,
                double reach) {
  const double eps = std::numeric_limits<double>::epsilon();
  const double magnitude =
      std::max({box_magnitude, std::abs(point.x), std::abs(point.y), std::abs(point.z)});
  const double room = reach * (1.0 + 8.0 * eps) + 16.0 * eps * magnitude;
  return point.x < lo.x - room || point.x > hi.x + room || point.y < lo.y - room ||
         point.y > hi.y + room || point.z < lo.z - room || point.z > hi.z + room;
}

}  // namespace

void PolylineBoxes::join(Bounds& into, const Bounds& part, bool first) {
  if (first) {
    into = part;
    return;
  }
  into.measured = into.measured && part.measured;
  const Point3 &lo = part.lo, &hi = part.hi;
  into.lo = {std::min(into.lo.x, lo.x), std::min(into.lo.y, lo.y), std::min(into.lo.z, lo.z)};
  into.hi = {std::max(into.hi.x, hi.x), std::max(into.hi.y, hi.y), std::max(into.hi.z, hi.z)};
  into.magnitude = std::max(into.magnitude, part.magnitude);
}

bool PolylineBoxes::rules_out(const Bounds& b, const Point3& point, double reach) {
  return b.measured && beyond_box(b.lo, b.hi, b.magnitude, point, reach);
}

const PolylineBoxes::Box& PolylineBoxes::box_of(const topology::Shared<PolylineCurve>& curve) {
  auto it = boxes_.find(curve.address());
  if (it == boxes_.end()) {
    Box box{curve, {}};
    Bounds& b = box.bounds;
    curve.read([&](const PolylineCurve& polyline) {
      const std::vector<Point3>& p = polyline.points;
      if (p.empty()) return;
      b.lo = b.hi = p.front();
      bool finite = true;
      for (const Point3& q : p) {
        finite = finite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
        b.lo = {std::min(b.lo.x, q.x), std::min(b.lo.y, q.y), std::min(b.lo.z, q.z)};
        b.hi = {std::max(b.hi.x, q.x), std::max(b.hi.y, q.y), std::max(b.hi.z, q.z)};
      }
      b.measured = finite;
      for (const Point3& q : {b.lo, b.hi})
        b.magnitude = std::max({b.magnitude, std::abs(q.x), std::abs(q.y), std::abs(q.z)});
    });
    it = boxes_.emplace(curve.address(), std::move(box)).first;
  }
  return it->second;
}

bool PolylineBoxes::may_pass_within(const topology::Shared<PolylineCurve>& curve,
                                    const Point3& point, double reach) {
  return !rules_out(box_of(curve).bounds, point, reach);
}

void PolylineBoxes::fit_loop_box(LoopBox& b, const topology::BasicWire<PolylineCurve>& wire) {
  // The addresses name the polylines for good: each one's box holds its
  // handle, so no other polyline can come to take it.
  bool same = b.curves.size() == wire.size();
  if (same) {
    std::size_t k = 0;
    for (const auto& edge : wire)
      if (edge.curve_handle().address() != b.curves[k++]) {
        same = false;
        break;
      }
  }
  if (same) return;
  b = LoopBox{};
  b.curves.reserve(wire.size());
  for (const auto& edge : wire) {
    join(b.bounds, box_of(edge.curve_handle()).bounds, b.curves.empty());
    b.curves.push_back(edge.curve_handle().address());
  }
}

void PolylineBoxes::loops_passing_within(const PolygonStore& store, std::size_t face,
                                         const Point3& point, double reach,
                                         std::vector<std::size_t>& near) {
  near.clear();
  if (last_store_ != &store) {
    last_store_ = &store;
    last_store_boxes_ = &stores_[&store];
  }
  StoreBoxes& s = *last_store_boxes_;
  if (s.faces.size() < store.faces.size()) s.faces.resize(store.faces.size());
  for (; s.read < store.named.size(); ++s.read) {
    const LoopRef at = store.named[s.read];
    if (at.face >= s.faces.size()) continue;
    FaceBoxes& named = s.faces[at.face];
    named.named = true;
    if (at.loop < named.loops.size()) {
      named.loops[at.loop].trusted = false;
      named.runs[at.loop / kLoopsPerRun].made = false;
    }
  }
  FaceBoxes& f = base::checked_at(s.faces, face);
  const FaceLoops<PolylineCurve>& loops = store.face(face);
  if (f.loops.size() != loops.size()) {
    // Loops added or removed with a word were named with their indices,
    // and the others kept theirs; without a word, any loop may have moved.
    if (!f.named)
      for (LoopBox& b : f.loops) b.trusted = false;
    f.loops.resize(loops.size());
    f.runs.assign((loops.size() + kLoopsPerRun - 1) / kLoopsPerRun, RunBox{});
  }
  f.named = false;
  const auto trusted_box = [&](std::size_t l) -> const Bounds& {
    LoopBox& b = f.loops[l];
    if (!b.trusted) {
      fit_loop_box(b, loops[l].wire);
      b.trusted = true;
    }
    return b.bounds;
  };
  for (std::size_t r = 0; r < f.runs.size(); ++r) {
    const std::size_t first = r * kLoopsPerRun, end = std::min(first + kLoopsPerRun, loops.size());
    RunBox& run = f.runs[r];
    if (!run.made) {
      for (std::size_t l = first; l < end; ++l) join(run.bounds, trusted_box(l), l == first);
      run.made = true;
    }
    // A box holding the loops' boxes rules out no point that one of them
    // keeps (beyond_box's room grows with the magnitude).
    if (rules_out(run.bounds, point, reach)) continue;
    for (std::size_t l = first; l < end; ++l)
      if (!rules_out(trusted_box(l), point, reach)) near.push_back(l);
  }
}

std::optional<PolylinePointMatch> find_polyline_through(std::size_t loop_index,
                                                        const BoundaryWire<PolylineCurve>& loop,
                                                        const Point3& point, PolylineBoxes* boxes) {
  std::size_t position = 0;
  for (const auto& edge : loop.wire) {
    if (boxes && !boxes->may_pass_within(edge.curve_handle(), point, kTolerance)) {
      ++position;
      continue;
    }
    const std::optional<PolylinePointMatch> match =
        edge.curve_handle().read([&](const PolylineCurve& polyline) -> std::optional<PolylinePointMatch> {
          const std::vector<Point3>& p = polyline.points;
          const double e = static_cast<double>(p.size()) - 1.0;
          for (std::size_t k = 0; k + 1 < p.size(); ++k) {
            const Vector3 ab = p[k + 1] - p[k];
            const double s = std::clamp(core::dot(point - p[k], ab) / core::dot(ab, ab), 0.0, 1.0);
            const Vector3 off = (point - p[k]) - ab * s;
            if (!(std::abs(off.x) <= kTolerance && std::abs(off.y) <= kTolerance &&
                  std::abs(off.z) <= kTolerance))
              continue;
            const double t = static_cast<double>(k) + s;
            if (std::abs(t) <= kTolerance) return PolylinePointMatch{loop_index, position, 0, t};
            if (std::abs(e - t) <= kTolerance) return PolylinePointMatch{loop_index, position, 1, t};
            if (t > 0.0 && t < e) return PolylinePointMatch{loop_index, position, 2, t};
            return std::nullopt;  // not a number: this edge is passed over
          }
          return std::nullopt;
        });
    if (match) return match;
    ++position;
  }
  return std::nullopt;
}

std::optional<CurveSurfaceMeeting> find_curve_surface_meeting(const BooleanCurve& curve,
                                                              std::optional<double> t_hint,
                                                              const geometry::Surface& surface,
                                                              std::optional<Point2> uv_hint,
                                                              const Point3& start,
                                                              std::size_t depth) {
  Point3 p = start;
  for (; depth > 0; --depth) {
    const std::optional<double> t = curve.nearest_parameter(p, t_hint, 10);
    if (!t) return std::nullopt;
    const Point3 c = curve.evaluate(*t);
    const std::optional<Point2> uv = surface_foot(surface, p, uv_hint, 10);
    if (!uv) return std::nullopt;
    const Point3 s = surface.evaluate(uv->x, uv->y);
    if (coincide(p, c) && coincide(p, s) && coincide(c, s))
      return CurveSurfaceMeeting{p, *t, *uv};
    const Vector3 d = curve.derivative(*t);
    const Vector3 n = geometry::normal(surface, uv->x, uv->y);
    const double lambda = core::dot(s - c, n) / core::dot(n, d);
    p = c + d * lambda;
    t_hint = t;
    uv_hint = uv;
  }
  return std::nullopt;
}

std::optional<std::pair<double, Point2>> curve_surface_signed_distance(
    const BooleanCurve& curve, const geometry::Surface& surface, double t,
    std::optional<Point2> uv_hint) {
  const Point3 c = curve.evaluate(t);
  const std::optional<Point2> uv = surface_foot(surface, c, uv_hint, 100);
  if (!uv) return std::nullopt;
  const Point3 s = surface.evaluate(uv->x, uv->y);
  const Vector3 n = geometry::normal(surface, uv->x, uv->y);
  return std::pair{core::dot(c - s, n), *uv};
}

VertexPlacement place_vertex_on_face_loops(const PolygonStore& polygon,
                                           const GeometricStore& geometric, std::size_t face,
                                           const topology::Vertex& v, const topology::Vertex& w,
                                           const geometry::Surface& surface, bool nearest_mode,
                                           PolylineBoxes* boxes) {
  const Point3 p = v.point();
  const FaceLoops<PolylineCurve>& loops = polygon.face(face);
  // A loop whose box is out of the end test's reach R is out of the
  // smaller reach of the segment test too, so the segment pass visits only
  // the loops the end pass kept (all of them, in order, when it found no
  // end).
  std::vector<std::size_t> near;
  if (boxes) {
    boxes->loops_passing_within(polygon, face, p, kHundredTolerances, near);
    for (const std::size_t l : near)
      if (auto m = find_polyline_end_at(l, loops[l], p, boxes)) return at_end(l, m->position, m->end, 0.0);
  } else {
    for (std::size_t l = 0; l < loops.size(); ++l)
      if (auto m = find_polyline_end_at(l, loops[l], p, boxes)) return at_end(l, m->position, m->end, 0.0);
  }
  std::optional<PolylinePointMatch> through;
  if (boxes) {
    for (std::size_t k = 0; k < near.size() && !through; ++k)
      through = find_polyline_through(near[k], loops[near[k]], p, boxes);
  } else {
    for (std::size_t l = 0; l < loops.size() && !through; ++l)
      through = find_polyline_through(l, loops[l], p, boxes);
  }
  if (!through) return VertexPlacement{};
  if (through->place != 2)
    return at_end(through->loop, through->position, through->place, through->parameter);

  const BooleanCurve c =
      base::checked_at(geometric.face(face), through->loop).wire.at(through->position).curve();
  const Point3 q = w.point();
  std::optional<ExactPoint> exact;
  if (nearest_mode) {
    if (const std::optional<double> t = c.nearest_parameter(q, std::nullopt, 100))
      exact = ExactPoint{*t, c.evaluate(*t), std::numeric_limits<double>::infinity()};
  } else {
    exact = crossing_point(c, surface, q);
  }
  if (!exact) return no_exact_point();

  const auto [lo, hi] = c.parameter_range();
  VertexPlacement placement =
      at_end(through->loop, through->position, 2, through->parameter);
  placement.crossing_cosine = exact->crossing_cosine;
  if (exact->t < lo + kTolerance) {
    placement.end = 0;
  } else if (exact->t > hi - kTolerance) {
    placement.end = 1;
  } else {
    placement.outcome = Outcome::Inside;
    placement.point = exact->x;
    placement.parameter = exact->t;
  }
  return placement;
}

VertexPlacement place_end_near_face_loops(const PolygonStore& polygon,
                                          const GeometricStore& geometric, std::size_t face,
                                          const topology::Vertex& v, const topology::Vertex& w,
                                          const geometry::Surface& surface, double reach,
                                          Point3& foot) {
  const Point3 p = v.point();
  const FaceLoops<PolylineCurve>& loops = polygon.face(face);
  struct Near {
    std::size_t loop, position;
    double parameter, last, distance;
    Point3 foot;
  };
  std::optional<Near> best;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    std::size_t position = 0;
    for (const auto& edge : loops[l].wire) {
      edge.curve_handle().read([&](const PolylineCurve& polyline) {
        const std::vector<Point3>& q = polyline.points;
        const double last = static_cast<double>(q.size()) - 1.0;
        for (std::size_t k = 0; k + 1 < q.size(); ++k) {
          const Vector3 ab = q[k + 1] - q[k];
          const double ab2 = core::dot(ab, ab);
          if (!(ab2 > 0.0)) continue;
          const double s = std::clamp(core::dot(p - q[k], ab) / ab2, 0.0, 1.0);
          const double d = core::magnitude((p - q[k]) - ab * s);
          if (d < reach && (!best || d < best->distance))
            best = Near{l, position, static_cast<double>(k) + s, last, d, q[k] + ab * s};
        }
      });
      ++position;
    }
  }
  // Only an end that falls inside the edge, on its polyline and on its
  // curve alike, is taken there: one near the edge's end vertex is left to
  // the vertex's own matching.
  if (!best || !(best->parameter >= kTolerance) || !(best->parameter <= best->last - kTolerance))
    return VertexPlacement{};
  const BooleanCurve c =
      base::checked_at(geometric.face(face), best->loop).wire.at(best->position).curve();
  const std::optional<ExactPoint> exact = crossing_point(c, surface, w.point());
  if (!exact || !(core::magnitude(exact->x - p) < reach)) return VertexPlacement{};
  const auto [lo, hi] = c.parameter_range();
  if (!(exact->t >= lo + kTolerance) || !(exact->t <= hi - kTolerance)) return VertexPlacement{};
  foot = best->foot;
  VertexPlacement placement = at_end(best->loop, best->position, 2, best->parameter);
  placement.crossing_cosine = exact->crossing_cosine;
  placement.outcome = Outcome::Inside;
  placement.point = exact->x;
  placement.parameter = exact->t;
  return placement;
}

std::optional<Vector3> edge_end_direction(const topology::Shared<BooleanCurve>& curve,
                                          bool orientation, std::uint8_t end) {
  const BooleanCurve c = curve.get();
  const auto [t0, t1] = c.parameter_range();
  const bool at_start = orientation != (end != 0);
  const double h = 0.001 * (t1 - t0);
  const Vector3 d = at_start ? c.evaluate(t0 + h) - c.evaluate(t0) : c.evaluate(t1 - h) - c.evaluate(t1);
  if (!(core::magnitude2(d) > 0.0)) return std::nullopt;
  return d;
}

std::optional<LoopLocation> find_corner_for_edge(const FaceLoops<BooleanCurve>& loops,
                                                 const std::vector<LoopLocation>& starts,
                                                 const geometry::Surface& surface,
                                                 const WorkingEdge& edge,
                                                 const topology::Vertex& vertex, std::uint8_t end) {
  // A choice needs two corners at the vertex; with fewer there is none to
  // make, so the foot point and the curve directions, which cost curve and
  // surface searches, are only worked out once two are found.
  if (starts.size() < 2) return std::nullopt;
  const std::optional<Point2> uv =
      surface_foot(surface, vertex.point(), std::nullopt, 100);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(surface, uv->x, uv->y);
  const std::optional<Vector3> t = edge_end_direction(edge.curve_handle(), edge.orientation(), end);
  if (!t) return std::nullopt;
  const Vector3 tp = on_plane(*t, n);

  struct Corner {
    LoopLocation at;
    Vector3 out, in;
  };
  std::vector<Corner> corners;
  corners.reserve(starts.size());
  for (const LoopLocation& at : starts) {
    const WorkingWire& wire = loops[at.loop].wire;
    const std::size_t len = wire.size();
    const WorkingEdge& e = wire.at(at.position);
    const WorkingEdge& before = wire.at((at.position + len - 1) % len);
    const auto out = edge_end_direction(e.curve_handle(), e.orientation(), 0);
    const auto in = edge_end_direction(before.curve_handle(), before.orientation(), 1);
    if (!out || !in) return std::nullopt;
    corners.push_back(Corner{at, on_plane(*out, n), on_plane(*in, n)});
  }
  for (const Corner& c : corners)
    if (angle_about(n, c.out, tp) < angle_about(n, c.out, c.in)) return c.at;
  return std::nullopt;
}

}  // namespace vantorel::kernel::solid
