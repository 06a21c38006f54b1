// Cutting the boundary edges a face's seam crosses.
//
// The seam is P(s) = S(A + s·D), s in [0, 1], D = B − A, with
// P′ = du·Su + dv·Sv and P″ = du²·Suu + 2·du·dv·Suv + dv²·Svv. A candidate
// crossing comes from a uv polyline segment meeting A → B (half-open on both
// sides); it is refined by alternating projections: the nearest curve
// parameter t of P(s), then Newton on s for the squared distance to C(t),
// until both settle within 1e-6. Accepted crossings lie strictly inside the
// curve's range (by tol_t = max(|tb − ta|, 1)·1e-9), within a relative 1e-3
// of the curve and more than 1e-5 from both end vertices.
//
// The cuts of one seam are committed together: when any refinement fails,
// every edge cut for this seam is restored and the appended vertices, edges
// and polylines are taken off again, so no edge is left that no wire names.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/total_order.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/healing/closed_edge_split.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/curve_cuts.hpp"
#include "kernel/healing/tolerances.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::healing::closed_face {

namespace {

// A hair below 1e-5: the tests against it are strict, so a distance of exactly 1e-5 still counts
// as apart.
constexpr double kNear = 9.999999999999999e-6;

// Derivatives are with respect to s, not arc length, so they grow with the uv length of the seam
// and a Newton step comes out directly in s.
struct SeamPoint {
  Point3 p;
  core::Vector3 d1, d2;
};

SeamPoint seam_at(const SeamSegment& seam, double s) {
  const core::Vector2 d = seam.end - seam.start;
  const Point2 uv = seam.start + d * s;
  const auto& S = seam.surface;
  return {S.evaluate(uv.x, uv.y), S.u_derivative(uv.x, uv.y) * d.x + S.v_derivative(uv.x, uv.y) * d.y,
          S.uu_derivative(uv.x, uv.y) * (d.x * d.x) + S.uv_derivative(uv.x, uv.y) * (2.0 * d.x * d.y) +
              S.vv_derivative(uv.x, uv.y) * (d.y * d.y)};
}

// Measures to the endless line through the seam, not to the segment. A seam of zero length would
// divide by zero, but it makes every determinant 0 and so leaves no candidate to ask about.
double line_distance(Point2 p, const SeamSegment& seam) {
  const core::Vector2 d = seam.end - seam.start;
  return std::abs(core::cross(d, p - seam.start)) / core::magnitude(d);
}

// An edge is cut at most once per seam, so one entry holds its whole earlier state.
struct Undo {
  std::size_t edge;
  CompressedEdge before;
  std::vector<Point3> polyline;
};

struct Walk {
  Work& work;
  const SeamSegment& seam;
  // A face can use the same edge twice. Only the first use is worked on; the second reports
  // nothing, because the first one's event covers the edge wherever it is used.
  std::unordered_set<std::size_t> visited;
  std::vector<Undo> undo;
};

std::vector<Point3> sample(const topology::Curve& curve, double tol) {
  const auto [t0, t1] = curve.parameter_range();
  return traits::model_curve_division(curve, t0, t1, tol).points;
}

bool accept(const Crossing& c, const topology::Curve& curve, double lo, double hi, double tol_t,
            const Point3& front, const Point3& back) {
  if (!(lo + tol_t < c.t && c.t < hi - tol_t)) return false;
  // The allowed gap grows with the distance from the origin: a point 9 away may lie 0.01 off the
  // curve. Like the range test, it is written negated so that a NaN is refused.
  if (!(core::magnitude(c.point - curve.evaluate(c.t)) <=
        (core::magnitude(c.point.to_vec()) + 1.0) * 0.001))
    return false;
  return core::magnitude(c.point - front) > kNear && core::magnitude(c.point - back) > kNear;
}

// One use: event, or nullopt when a refinement failed.
std::optional<SplitEvent> split_edge_at_seam(Walk& walk, CompressedEdgeIndex use,
                                             const UvPolyline& line) {
  const std::size_t e = use.index;
  if (!walk.visited.insert(e).second) return SplitEvent{SplitEvent::kNothing, e};
  CompressedShell& shell = walk.work.shell;
  const SeamSegment& seam = walk.seam;
  const core::Vector2 sd = seam.end - seam.start;
  std::vector<double> candidates;
  // Solves start + s·sd = line[i] + r·(line[i+1] − line[i]). For a seam (0,0) → (0,2) and a
  // segment (−1,1) → (3,1), d is (−4,0) and det is 8, giving s = 0.5 and r = 0.25. Segments
  // parallel to the seam are skipped, those lying on it included. With r below 1, a crossing at a
  // shared polyline point is counted for the later segment only.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const core::Vector2 d = line[i] - line[i + 1];
    const double det = sd.x * d.y - sd.y * d.x;
    if (det == 0.0) continue;
    const core::Vector2 o = line[i] - seam.start;
    const double s = (o.x * d.y - o.y * d.x) / det;
    const double r = (sd.x * o.y - sd.y * o.x) / det;
    if (0.0 <= s && s < 1.0 && 0.0 <= r && r < 1.0) candidates.push_back(s);
  }
  if (!candidates.empty()) {
    if (line_distance(line.front(), seam) <= kParameterTolerance)
      candidates.erase(candidates.begin());
    if (!candidates.empty() && line_distance(line.back(), seam) <= kParameterTolerance)
      candidates.pop_back();
  }
  const topology::Curve& curve = shell.edges[e].curve;
  std::vector<Crossing> records;
  for (double s : candidates) {
    // Giving up here leaves this edge untouched; cuts already made in other edges are taken back
    // by seam_split_events.
    std::optional<Crossing> c = refine_seam_crossing(curve, seam, s);
    if (!c) return std::nullopt;
    records.push_back(*c);
  }
  // Candidates come in polyline order, which need not follow t. Ascending t is what lets the loop
  // below compare with the last kept crossing alone, and what numbers the new vertices along the
  // curve.
  std::stable_sort(records.begin(), records.end(), [](const Crossing& a, const Crossing& b) {
    return base::total_order_less(a.t, b.t);
  });
  const auto [ta, tb] = curve.parameter_range();
  const double tol_t = std::max(std::abs(tb - ta), 1.0) * kCrossingShare;
  const double lo = std::min(ta, tb), hi = std::max(ta, tb);
  const Point3 front = shell.vertices[shell.edges[e].vertices.first];
  const Point3 back = shell.vertices[shell.edges[e].vertices.second];
  std::vector<Crossing> kept;
  for (const Crossing& c : records) {
    if (!accept(c, curve, lo, hi, tol_t, front, back)) continue;
    // Two candidates can settle on one crossing; keeping both would make a piece of almost no
    // length. For a range of length 2, parameters within 2e-9 count as the same.
    if (!kept.empty() && (std::abs(c.t - kept.back().t) <= tol_t ||
                          core::magnitude(c.point - kept.back().point) <= kNear))
      continue;
    kept.push_back(c);
  }
  if (kept.empty()) return SplitEvent{SplitEvent::kNothing, e};

  // Must come before the first change to the edge. The reference curve points into shell.edges and
  // dangles once the push_back below reallocates, so the code from here on reads shell.edges[e]
  // afresh.
  walk.undo.push_back({e, {shell.edges[e].vertices, geometry::clone(curve)},
                       walk.work.edge_polylines[e]});
  const std::size_t v0 = shell.vertices.size(), f = shell.edges.size();
  const std::size_t k = kept.size();
  for (const Crossing& c : kept) shell.vertices.push_back(c.point);
  std::vector<double> params;
  for (const Crossing& c : kept) params.push_back(c.t);
  std::vector<topology::Curve> pieces = split_at_parameters(shell.edges[e].curve, params);
  // The edge keeps its index and first stretch; the rest is appended. With 8 vertices and 12
  // edges, cutting edge 3 (1 → 2) twice gives edge 3 as 1 → 8, edge 12 as 8 → 9 and edge 13 as 9 →
  // 2, and the event's half-open range is 12 to 14.
  const std::size_t old_back = shell.edges[e].vertices.second;
  shell.edges[e].vertices.second = v0;
  const double tol = walk.work.tolerance;
  walk.work.edge_polylines[e] = sample(shell.edges[e].curve, tol);
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t to = j + 1 < k ? v0 + j + 1 : old_back;
    // Sampled before the curve is moved into the edge, and pushed in step with it, since polylines
    // are found by edge index.
    std::vector<Point3> poly = sample(pieces[j], tol);
    shell.edges.push_back({{v0 + j, to}, std::move(pieces[j])});
    walk.work.edge_polylines.push_back(std::move(poly));
  }
  return SplitEvent{SplitEvent::kSplit, e, f, f + k};
}

}  // namespace

std::optional<Crossing> refine_seam_crossing(const topology::Curve& curve, const SeamSegment& seam,
                                             double s) {
  // The last foot point is handed to the next search as its hint. It is empty in the first round,
  // so the convergence test below must check outer first.
  std::optional<double> previous_t;
  for (int outer = 0; outer < 100; ++outer) {
    const double s_prev = s;
    const std::optional<double> t =
        modeling::nearest_parameter(curve, seam_at(seam, s).p, previous_t, 100);
    if (!t) return std::nullopt;
    const Point3 c = curve.evaluate(*t);
    bool settled = false;
    // Newton on half the squared distance, with C(t) held fixed. Where P″ is 0 one step is exact
    // and the next confirms it: with P = (4s, 0, 0), C = (1, 0, 0) and s = 0.5, g is 4 and g1 is
    // 16, so s becomes 0.25.
    for (int step = 0; step < 101; ++step) {
      const SeamPoint p = seam_at(seam, s);
      const core::Vector3 r = p.p - c;
      const double g = core::dot(r, p.d1);
      const double g1 = core::magnitude2(p.d1) + core::dot(r, p.d2);
      if (g1 == 0.0) return std::nullopt;
      const double s_new = s - g / g1;
      const bool done = std::abs(s_new - s) <= kStepTolerance;
      s = s_new;
      if (done) {
        settled = true;
        break;
      }
    }
    if (!settled) return std::nullopt;
    if (outer > 0 && std::abs(s - s_prev) <= kStepTolerance &&
        std::abs(*t - *previous_t) <= kStepTolerance)
      return Crossing{*t, seam_at(seam, s).p};
    previous_t = t;
  }
  return std::nullopt;
}

std::vector<SplitEvent> seam_split_events(Work& work, const SeamSegment& seam,
                                          const std::vector<Loop>& loops, const FaceUv& uv,
                                          bool& failed) {
  Walk walk{work, seam, {}, {}};
  const std::size_t vertices = work.shell.vertices.size(), edges = work.shell.edges.size();
  std::vector<SplitEvent> events;
  failed = false;
  for (std::size_t w = 0; w < std::min(loops.size(), uv.size()) && !failed; ++w)
    for (std::size_t k = 0; k < std::min(loops[w].size(), uv[w].size()); ++k) {
      std::optional<SplitEvent> event = split_edge_at_seam(walk, loops[w][k], uv[w][k]);
      if (!event) {
        failed = true;
        break;
      }
      events.push_back(*event);
    }
  // The end marker is added after a failure too. The events then name edges that are removed
  // below, so a caller must look at failed before using them.
  events.push_back({SplitEvent::kStop});
  if (failed) {
    for (auto it = walk.undo.rbegin(); it != walk.undo.rend(); ++it) {
      work.shell.edges[it->edge] = std::move(it->before);
      work.edge_polylines[it->edge] = std::move(it->polyline);
    }
    work.shell.vertices.resize(vertices);
    work.shell.edges.erase(work.shell.edges.begin() + static_cast<std::ptrdiff_t>(edges),
                           work.shell.edges.end());
    // Relies on there being one polyline per edge on entry.
    work.edge_polylines.resize(edges);
  }
  return events;
}

void split_edges_along_seam(Work& work, std::size_t a, std::size_t b, std::size_t face) {
  // A copy, because rewrite_wires changes the boundaries while the events still follow the old
  // loops.
  const std::vector<Loop> loops = work.shell.faces[face].boundaries;
  const std::optional<FaceUv> uv = face_uv_loops(work, face, loops);
  if (!uv) return;
  const std::optional<Point2> start = vertex_uv_in_face(loops, *uv, work.shell, a);
  if (!start) return;
  const std::optional<Point2> end0 = vertex_uv_in_face(loops, *uv, work.shell, b);
  if (!end0) return;
  const topology::Surface& surface = work.shell.faces[face].surface;
  // Takes the short way round a periodic surface: with a u period of 2π, a start at 0.1 and an end
  // at 6.2, the end moves to about −0.083.
  const Point2 end = nearest_translate(*end0, *start, surface_periods(surface));
  const SeamSegment seam{geometry::clone(surface), *start, end};
  bool failed = false;
  const std::vector<SplitEvent> events = seam_split_events(work, seam, loops, *uv, failed);
  if (failed) return;
  bool applied = false;
  for (const SplitEvent& ev : events) {
    if (ev.kind != SplitEvent::kSplit) continue;
    PieceMap pieces;
    // The kept edge comes first, then its pieces in curve order, as in 3 → [3, 12, 13]. No event
    // cuts another's pieces, so the events can be applied one by one.
    std::vector<std::size_t>& list = pieces[ev.edge];
    list.push_back(ev.edge);
    for (std::size_t p = ev.first; p < ev.end; ++p) list.push_back(p);
    rewrite_wires(work.shell, pieces);
    applied = true;
  }
  if (applied) work.cache.clear();
}

}  // namespace vantorel::kernel::healing::closed_face
