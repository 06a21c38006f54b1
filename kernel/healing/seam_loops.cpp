// Drawing a face's seam and tracing its loops again around it.
//
// Breakpoints are the boundary vertices on the seam segment (whole-period
// translates included), sorted along it; consecutive pairs (0, 1), (2, 3), …
// become seam edges, the stretches between pairs running through holes. The
// walk starts at the smallest vertex with an unused use, takes the single
// use leaving each vertex, and where two are offered leaves a seam edge onto
// a boundary edge and a boundary edge onto a seam edge.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/tolerances.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::healing::closed_face {

namespace {

// Turns sorted breakpoints, two at a time, into seam edges; each edge's
// polyline is appended as it is made, so it stands at the edge's index.
class SeamEdgeBuilder {
 public:
  SeamEdgeBuilder(const std::vector<SegmentCrossing>& breaks, const topology::Surface& surface,
                  EdgePolylines& polylines, double tol)
      : breaks_(breaks), surface_(surface), polylines_(polylines), tol_(tol) {
    if (!(tol >= kMinTolerance)) base::panic("tolerance must be no less than 0.000001");
  }
  std::optional<CompressedEdge> next() {
    if (next_ >= breaks_.size()) return std::nullopt;
    if (next_ + 1 == breaks_.size()) {
      failed_ = true;
      return std::nullopt;
    }
    const SegmentCrossing& a = breaks_[next_];
    const SegmentCrossing& b = breaks_[next_ + 1];
    next_ += 2;
    const auto [from, to] = within_range(Point2(a.u, a.v), Point2(b.u, b.v));
    topology::Curve curve(geometry::ParameterCurve(
        geometry::UvCurve(geometry::Line<Point2>{from, to}), geometry::clone(surface_)));
    polylines_.push_back(traits::model_curve_division(curve, 0.0, 1.0, tol_).points);
    return CompressedEdge{{a.vertex, b.vertex}, std::move(curve)};
  }
  bool failed() const { return failed_; }

 private:
  // The face's loops follow its boundary across the seam by whole periods
  // and may lie a period beyond the surface's range (a loop that starts on
  // the seam's far side), where a spline surface has no points: the seam
  // edge is moved back by whole periods when its middle lies outside the
  // range, and is left as it is otherwise.
  std::pair<Point2, Point2> within_range(Point2 p, Point2 q) const {
    const SurfacePeriods periods = surface_periods(surface_);
    const auto [ur, vr] = surface_.parameter_range();
    const auto shift = [](double mid, const geometry::ParameterBounds& range, double period) {
      if (!range.first.is_bounded() || !range.second.is_bounded() || !(period > 0.0)) return 0.0;
      const double lo = range.first.value, hi = range.second.value;
      const double slack = kPeriodSlack * period;
      if (!(mid < lo - slack || mid > hi + slack)) return 0.0;
      return std::floor((mid - lo) / period) * period;
    };
    const double du = periods.u ? shift((p.x + q.x) / 2.0, ur, periods.u_period) : 0.0;
    const double dv = periods.v ? shift((p.y + q.y) / 2.0, vr, periods.v_period) : 0.0;
    return {Point2(p.x - du, p.y - dv), Point2(q.x - du, q.y - dv)};
  }

  const std::vector<SegmentCrossing>& breaks_;
  const topology::Surface& surface_;
  EdgePolylines& polylines_;
  double tol_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<std::vector<Loop>> trace_seam_loops(Work& work, std::size_t face,
                                                  const std::vector<Loop>& loops, std::size_t a,
                                                  std::size_t b) {
  CompressedShell& shell = work.shell;
  const std::vector<Loop> current = shell.faces[face].boundaries;
  const std::optional<FaceUv> uv = face_uv_loops(work, face, current);
  if (!uv) return std::nullopt;
  VertexUvMap map;
  for (std::size_t w = 0; w < std::min(current.size(), uv->size()); ++w)
    if (!collect_vertex_uvs(current[w], (*uv)[w], shell, map)) return std::nullopt;

  std::unordered_set<std::size_t> seam_edges;
  {
    std::map<std::size_t, int> counts;
    for (const Loop& l : current)
      for (const CompressedEdgeIndex& u : l)
        if (++counts[u.index] == 2) seam_edges.insert(u.index);
  }
  const std::optional<Point2> start = map.get(a), end0 = map.get(b);
  if (!start || !end0) return std::nullopt;
  const SurfacePeriods periods = surface_periods(shell.faces[face].surface);
  const Point2 end = nearest_translate(*end0, *start, periods);

  std::vector<SegmentCrossing> found = vertices_on_uv_segment(map, periods, *start, end);
  std::stable_sort(found.begin(), found.end(), [](const SegmentCrossing& x, const SegmentCrossing& y) {
    return base::total_order_less(x.f, y.f);
  });
  std::vector<SegmentCrossing> breaks;
  for (const SegmentCrossing& c : found) {
    if (!breaks.empty()) {
      const SegmentCrossing& last = breaks.back();
      if (c.vertex == last.vertex || (std::abs(c.u - last.u) <= kParameterTolerance &&
                                      std::abs(c.v - last.v) <= kParameterTolerance))
        continue;
    }
    breaks.push_back(c);
  }
  if (breaks.size() % 2 != 0) return std::nullopt;

  const std::size_t first_new = shell.edges.size();
  {
    const topology::Surface surface = geometry::clone(shell.faces[face].surface);
    SeamEdgeBuilder builder(breaks, surface, work.edge_polylines, work.tolerance);
    while (std::optional<CompressedEdge> edge = builder.next()) shell.edges.push_back(std::move(*edge));
  }
  for (std::size_t k = first_new; k < shell.edges.size(); ++k) seam_edges.insert(k);

  // Outgoing uses per start vertex, ordered by vertex index for the walk.
  std::map<std::size_t, std::vector<CompressedEdgeIndex>> outgoing;
  auto add = [&](CompressedEdgeIndex use) { outgoing[start_of(shell, use)].push_back(use); };
  for (const Loop& l : loops)
    for (const CompressedEdgeIndex& u : l) add(u);
  for (std::size_t k = first_new; k < shell.edges.size(); ++k) {
    add({k, true});
    add({k, false});
  }

  std::vector<Loop> result;
  while (!outgoing.empty()) {
    auto first = outgoing.begin();
    const std::size_t s = first->first;
    Loop loop{first->second.back()};
    first->second.pop_back();
    if (first->second.empty()) outgoing.erase(first);
    while (true) {
      const std::size_t w = end_of(shell, loop.back());
      if (w == s) break;
      auto it = outgoing.find(w);
      if (it == outgoing.end()) return std::nullopt;
      std::vector<CompressedEdgeIndex>& uses = it->second;
      CompressedEdgeIndex taken;
      if (uses.size() == 1) {
        taken = uses[0];
        outgoing.erase(it);
      } else if (uses.size() == 2) {
        std::size_t pick = 1;
        if (!seam_edges.empty()) {
          const bool walked_seam = seam_edges.count(loop.back().index) != 0;
          const bool c0_seam = seam_edges.count(uses[0].index) != 0;
          pick = walked_seam == c0_seam ? 1 : 0;
        }
        taken = uses[pick];
        uses.erase(uses.begin() + static_cast<std::ptrdiff_t>(pick));
      } else {
        return std::nullopt;
      }
      loop.push_back(taken);
    }
    result.push_back(std::move(loop));
  }
  return result;
}

}  // namespace vantorel::kernel::healing::closed_face
