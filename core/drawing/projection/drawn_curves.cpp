// Steps 10 and 11 of the projection: each drawn run as the curve it is
// drawn as (a line, an arc, a circle, a polyline), and the arcs that
// continue one another joined.
//
// Notation as in projection.hpp: angles are in degrees, an arc runs from
// `start` in [0, 360) counter-clockwise by `sweep` ≥ 0 around its centre c;
// j = max(size, 1)·1e-6 is the coincidence of arcs, the centres and radii
// of two arcs that may join lying within j.
//
// Invariants: a sweep of kFullCircleDegrees or more is a circle; arc b
// continues arc a only with the same visibility and style, starting within
// kArcJoinDegrees of a's end; joining takes, for each arc in list order,
// the first arc that continues it until none does, and keeps the order of
// the pieces left; an arc whose centre or radius is not finite joins none.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/checked.hpp"
#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection::detail {

constexpr double kPi = 3.14159265358979323846;

// Degrees reduced to [0, 360).
double reduce_degrees(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0.0) r += 360.0;
  return r;
}

// ---- Steps 10 and 11: drawn geometry and joined arcs --------------------------------------------

ViewCurve circle_geometry(const std::vector<Point2>& p, Point2 c, double r) {
  double sweep = 0.0;
  // Each point's angle once, kept for the next step.
  double previous = p.empty() ? 0.0 : std::atan2(p[0].y - c.y, p[0].x - c.x);
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double current = std::atan2(p[i].y - c.y, p[i].x - c.x);
    double change = current - previous;
    previous = current;
    if (change > kPi)
      change -= 2.0 * kPi;
    else if (change <= -kPi)
      change += 2.0 * kPi;
    sweep += change;
  }
  sweep *= kDegreesPerRadian;
  if (std::abs(sweep) >= kFullCircleDegrees) return CircleCurve{c, r};
  const Point2& from = sweep >= 0.0 ? p.front() : p.back();
  const double start = reduce_degrees(std::atan2(from.y - c.y, from.x - c.x) * kDegreesPerRadian);
  return ArcCurve{c, r, start, std::abs(sweep)};
}

namespace {

// The distance from q to segment ab.
double segment_distance(const Point2& q, const Point2& a, const Point2& b) {
  const double du = b.x - a.x, dv = b.y - a.y, len2 = du * du + dv * dv;
  const double t =
      len2 > 0.0 ? std::clamp(((q.x - a.x) * du + (q.y - a.y) * dv) / len2, 0.0, 1.0) : 0.0;
  return view_distance(q, {a.x + t * du, a.y + t * dv});
}

double polyline_distance(const Point2& q, std::span<const Point2> p) {
  double best = kInf;
  for (std::size_t i = 0; i + 1 < p.size(); ++i)
    best = std::min(best, segment_distance(q, p[i], p[i + 1]));
  return best;
}

// A cell's hash of its own: the grids' hash is salted per thread, and this
// table is asked from the pool.
struct EndCellHash {
  std::size_t operator()(const GridCell& c) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(c.first) * 0x9e3779b97f4a7c15ULL;
    h ^= static_cast<std::uint64_t>(c.second) + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

}  // namespace

std::vector<std::vector<EndOnRun>> run_ends_on_curves(const std::vector<DrawnPiece>& runs,
                                                      std::span<const ProbedEdge> edges,
                                                      const Frame& f) {
  std::vector<std::vector<EndOnRun>> met(runs.size());
  const auto curve = [&](std::size_t r) {
    return runs[r].view.size() >= 3 &&
           base::checked_at(edges, runs[r].edge).shape == EdgeShape::Curve;
  };
  bool any_curve = false;
  for (std::size_t r = 0; r < runs.size() && !any_curve; ++r) any_curve = curve(r);
  if (!any_curve) return met;
  const double tol = f.size * kCurveSimplifyPerSize;
  const double cell = std::max(f.size / kCoverCellDivisor, std::max(tol, kMinCell));
  // The runs' ends, by cell.
  std::unordered_map<GridCell, std::vector<std::pair<std::size_t, Point2>>, EndCellHash> ends;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].view.empty()) continue;
    for (const Point2& q : {runs[r].view.front(), runs[r].view.back()})
      ends[{grid_cell_of(q.x, cell), grid_cell_of(q.y, cell)}].push_back({r, q});
  }
  kernel::parallel_for_index(runs.size(), [&](std::size_t r) {
    if (!curve(r)) return;
    const std::vector<Point2>& p = runs[r].view;
    for (std::size_t j = 0; j + 1 < p.size(); ++j) {
      const Point2 &a = p[j], &b = p[j + 1];
      const std::int64_t i0 = grid_cell_of(std::min(a.x, b.x) - tol, cell),
                         i1 = grid_cell_of(std::max(a.x, b.x) + tol, cell),
                         j0 = grid_cell_of(std::min(a.y, b.y) - tol, cell),
                         j1 = grid_cell_of(std::max(a.y, b.y) + tol, cell);
      for (std::int64_t ci = i0; ci <= i1; ++ci)
        for (std::int64_t cj = j0; cj <= j1; ++cj) {
          const auto found = ends.find({ci, cj});
          if (found == ends.end()) continue;
          for (const auto& [other, q] : found->second)
            if (other != r && segment_distance(q, a, b) <= tol) met[r].push_back({j, q});
        }
    }
  });
  return met;
}

ViewCurve drawn_geometry(const DrawnPiece& piece, const ProbedEdge& e, const Frame& f,
                         std::span<const EndOnRun> met) {
  switch (e.shape) {
    case EdgeShape::Line: {
      // The run's two points farthest apart, not its first and last: a run
      // that overshoots and turns back at its end (a line's crossings meet
      // the next face's outline there) would be drawn short of its overshoot.
      const std::vector<Point2>& v = piece.view;
      const auto farthest_from = [&](Point2 q) {
        return *std::ranges::max_element(v, {}, [&](Point2 x) { return view_distance(q, x); });
      };
      const Point2 b = farthest_from(v.front());
      const Point2 a = farthest_from(b);
      return view_distance(a, v.front()) <= view_distance(b, v.front()) ? LineCurve{a, b}
                                                                        : LineCurve{b, a};
    }
    case EdgeShape::Curve: {
      const double tol = f.size * kCurveSimplifyPerSize;
      const std::vector<Point2>& v = piece.view;
      if (v.size() < 3)
        return v.size() == 2 ? ViewCurve{LineCurve{v[0], v[1]}} : ViewCurve{PolylineCurve{v}};
      // Another line ending on the curve, on its course as found, stays on
      // it as drawn: the simplified chords stray from that course by up to
      // the tolerance, and left an edge passing behind an outline ending
      // micrometres off it. The segments such ends lie by are kept whole,
      // the rest simplified between them, until every end lies as near the
      // drawn curve as the run's own points.
      const double meet = tol * kEndOnCurveShare;
      std::vector<std::size_t> whole;
      std::vector<Point2> kept;
      for (;;) {
        kept.clear();
        std::size_t from = 0;
        const auto add_part = [&](std::size_t to) {
          if (to <= from) return;
          const std::vector<Point2> part =
              simplify_polyline(std::span<const Point2>(v.data() + from, to - from + 1), tol);
          kept.insert(kept.end(), part.begin() + (kept.empty() ? 0 : 1), part.end());
          from = to;
        };
        for (const std::size_t j : whole) {
          add_part(j);
          add_part(j + 1);
        }
        add_part(v.size() - 1);
        const std::size_t before = whole.size();
        for (const EndOnRun& end : met) {
          if (end.segment + 1 >= v.size() || std::ranges::binary_search(whole, end.segment))
            continue;
          const double own = segment_distance(end.at, v[end.segment], v[end.segment + 1]);
          if (polyline_distance(end.at, kept) > own + meet)
            whole.insert(std::ranges::lower_bound(whole, end.segment), end.segment);
        }
        if (whole.size() == before) break;
      }
      if (kept.size() == 2) return LineCurve{kept[0], kept[1]};
      return PolylineCurve{std::move(kept)};
    }
    case EdgeShape::Circle:
      break;
  }
  return circle_geometry(piece.view, e.center, e.radius);
}

// The view's box takes in the line work as it is drawn: a curve simplified
// to fewer points, or an arc between its ends, may fall short of the points
// it was made from, and a box beyond it would leave the outline short of it.
void extend_bounds_by(ProjectedView& out, const ViewCurve& curve) {
  if (const auto* l = std::get_if<LineCurve>(&curve)) {
    extend_bounds(out, l->a);
    extend_bounds(out, l->b);
  } else if (const auto* pl = std::get_if<PolylineCurve>(&curve)) {
    for (const Point2& p : pl->points) extend_bounds(out, p);
  } else if (const auto* a = std::get_if<ArcCurve>(&curve)) {
    const auto at = [&](double degrees) {
      const double t = degrees / kDegreesPerRadian;
      return Point2{a->center.x + a->radius * std::cos(t), a->center.y + a->radius * std::sin(t)};
    };
    extend_bounds(out, at(a->start));
    extend_bounds(out, at(a->start + a->sweep));
    // The quadrant points the arc passes.
    for (double q = 0.0; q < 720.0; q += 90.0)
      if (q > a->start && q < a->start + a->sweep) extend_bounds(out, at(q));
  }
  // A circle's box is taken once arcs are joined.
}

// Whether arc b continues arc a: same visibility and style, centres and
// radii within j, and b starting where a ends.
bool continues(const ProjectedPiece& pa, const ArcCurve& a, const ProjectedPiece& pb,
               const ArcCurve& b, double j) {
  if (pb.visible != pa.visible || pb.style != pa.style) return false;
  if (!(view_distance(a.center, b.center) <= j)) return false;
  if (!(std::abs(a.radius - b.radius) <= j)) return false;
  const double e = reduce_degrees(a.start + a.sweep);
  const double s = reduce_degrees(b.start);
  return std::abs(reduce_degrees(e - s + 540.0) - 180.0) < kArcJoinDegrees;
}

// Runs a on to b's end (a circle where it reaches 360°). b starts within
// kArcJoinDegrees of a's end, not on it: summing their sweeps left the
// joined arc short of b's end (or past it) by that gap, 0.017° where a
// cut ring's edge meets a face's outline.
void join_arc(ProjectedPiece& pa, ArcCurve& a, const ArcCurve& b) {
  const double gap = reduce_degrees(b.start - (a.start + a.sweep) + 540.0) - 180.0;
  a.sweep = a.sweep + gap + b.sweep;
  if (a.sweep >= kFullCircleDegrees) pa.geometry = CircleCurve{a.center, a.radius};
}

bool join_one_pair(std::vector<ProjectedPiece>& pieces, double j) {
  for (std::size_t ia = 0; ia < pieces.size(); ++ia) {
    auto* a = std::get_if<ArcCurve>(&pieces[ia].geometry);
    if (a == nullptr) continue;
    for (std::size_t ib = 0; ib < pieces.size(); ++ib) {
      if (ib == ia) continue;
      const auto* b = std::get_if<ArcCurve>(&pieces[ib].geometry);
      if (b == nullptr || !continues(pieces[ia], *a, pieces[ib], *b, j)) continue;
      join_arc(pieces[ia], *a, *b);
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(ib));
      return true;
    }
  }
  return false;
}

void join_continuing_arcs(std::vector<ProjectedPiece>& pieces, double j) {
  if (!(j > 0.0) || !std::isfinite(j)) {
    while (join_one_pair(pieces, j)) {
    }
    return;
  }
  // Joining the first pair of all and starting again joins, for each arc in
  // turn, the first arc that continues it until none does: a join changes
  // only the end of the arc that grows, and takes away the other, so no arc
  // before it gains a partner. The partners are sought among the arcs whose
  // centres lie in the cells (of 2j) around its own; an arc whose centre or
  // radius is not finite continues none and is continued by none.
  const double cell = 2.0 * j;
  std::unordered_map<GridCell, std::vector<std::size_t>, GridCellHash> by_centre;
  const auto joinable = [&](std::size_t k) -> const ArcCurve* {
    const auto* arc = std::get_if<ArcCurve>(&pieces[k].geometry);
    if (arc == nullptr || !std::isfinite(arc->center.x) || !std::isfinite(arc->center.y) ||
        !std::isfinite(arc->radius))
      return nullptr;
    return arc;
  };
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (const ArcCurve* arc = joinable(k))
      by_centre[{grid_cell_of(arc->center.x, cell), grid_cell_of(arc->center.y, cell)}].push_back(
          k);
  std::vector<char> taken(pieces.size(), 0);
  for (std::size_t ia = 0; ia < pieces.size(); ++ia) {
    if (taken[ia] || joinable(ia) == nullptr) continue;
    const std::int64_t cu = grid_cell_of(std::get<ArcCurve>(pieces[ia].geometry).center.x, cell);
    const std::int64_t cv = grid_cell_of(std::get<ArcCurve>(pieces[ia].geometry).center.y, cell);
    for (;;) {
      auto* a = std::get_if<ArcCurve>(&pieces[ia].geometry);
      if (a == nullptr) break;  // closed into a circle
      std::optional<std::size_t> first;
      for (std::int64_t du = -1; du <= 1; ++du) {
        // Cells beyond the saturated extremes do not exist.
        if ((du < 0 && cu == INT64_MIN) || (du > 0 && cu == INT64_MAX)) continue;
        for (std::int64_t dv = -1; dv <= 1; ++dv) {
          if ((dv < 0 && cv == INT64_MIN) || (dv > 0 && cv == INT64_MAX)) continue;
          const auto found = by_centre.find({cu + du, cv + dv});
          if (found == by_centre.end()) continue;
          for (const std::size_t ib : found->second) {
            if (first && ib >= *first) break;
            if (ib == ia || taken[ib]) continue;
            const auto* b = std::get_if<ArcCurve>(&pieces[ib].geometry);
            if (b != nullptr && continues(pieces[ia], *a, pieces[ib], *b, j)) first = ib;
          }
        }
      }
      if (!first) break;
      join_arc(pieces[ia], *a, std::get<ArcCurve>(pieces[*first].geometry));
      taken[*first] = 1;
    }
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (!taken[k]) {
      if (kept != k) pieces[kept] = std::move(pieces[k]);
      ++kept;
    }
  pieces.resize(kept);
}

}  // namespace vantorel::core::drawing::projection::detail
