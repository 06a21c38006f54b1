#include "core/drawing/projection/projection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "base/total_order.hpp"
#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/occlusion.hpp"
#include "core/drawing/projection/outlines.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/summaries.hpp"
#include "core/drawing/projection/tangent_sides.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection {

namespace detail {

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
    if (change > kPi) change -= 2.0 * kPi;
    else if (change <= -kPi) change += 2.0 * kPi;
    sweep += change;
  }
  sweep *= kDegreesPerRadian;
  if (std::abs(sweep) >= kFullCircleDegrees) return CircleCurve{c, r};
  const Point2& from = sweep >= 0.0 ? p.front() : p.back();
  const double start = reduce_degrees(std::atan2(from.y - c.y, from.x - c.x) * kDegreesPerRadian);
  return ArcCurve{c, r, start, std::abs(sweep)};
}

ViewCurve drawn_geometry(const DrawnPiece& piece, const ProbedEdge& e, const Frame& f) {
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
      std::vector<Point2> kept = simplify_polyline(piece.view, f.size * kCurveSimplifyPerSize);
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
bool continues(const ProjectedPiece& pa, const ArcCurve& a, const ProjectedPiece& pb, const ArcCurve& b, double j) {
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
      by_centre[{grid_cell_of(arc->center.x, cell), grid_cell_of(arc->center.y, cell)}].push_back(k);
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

ProjectedView project_view(const ProjectionScene& scene, const ViewFrame& frame,
                           const std::optional<Point3>& section_point, bool thin, std::size_t* occluders) {
  Frame f{frame.direction, frame.x_axis, frame.y_axis};
  f.size = scene.size;
  const double ten_tolerances = kDepthSlackPerTolerance * scene.tolerance;
  f.eps = ten_tolerances != ten_tolerances ? f.size * kDepthSlackPerSize
                                           : std::max(f.size * kDepthSlackPerSize, ten_tolerances);
  f.tiny2 = f.size * f.size * kTinySquaredPerSize2;
  f.tolerance = scene.tolerance;
  std::optional<double> d0;
  if (section_point) d0 = f.depth(*section_point);

  ProjectedView out;
  // Step 2: the cut face.
  if (d0) out.hatch = section_loops(scene, f, *d0);

  // Steps 3 to 5: the edges to project, cut at the section plane.
  // Each edge is prepared on the pool (it reads only its own record and the
  // scene), and the prepared ones are listed in scene order.
  struct Prepared {
    std::optional<ProbedEdge> edge;
    // Along only part of a tangent edge, that part is an outline of its
    // own; the edge stays tangent.
    std::vector<ProbedEdge> outline_parts;
  };
  std::vector<Prepared> prepared = kernel::parallel_map(scene.edges.size(), [&](std::size_t k) {
    const SceneEdge& edge = scene.edges[k];
    Prepared p{prepare_edge(edge, scene, f), {}};
    // A tangent edge along which its two faces turn across the line of
    // sight is where the body's outline runs.
    if (lies_on_tangent_outline(edge, f.d)) {
      if (p.edge && p.edge->edge_class == EdgeClass::Tangent) p.edge->edge_class = EdgeClass::Silhouette;
      if (p.edge && p.edge->probes.empty()) probe_off_material(*p.edge, edge, f.d, scene.tolerance);
    } else {
      p.outline_parts = tangent_outline_parts(edge, f);
    }
    return p;
  });
  std::vector<ProbedEdge> outlines = face_outlines(scene.smooth_faces, frame, scene.tolerance, kOutlineStepCoverTolerances * f.size * kCoverTolerancePerSize);
  std::vector<ProbedEdge> edges;
  std::size_t count = outlines.size();
  for (const Prepared& p : prepared) count += (p.edge ? 1 : 0) + p.outline_parts.size();
  edges.reserve(count);
  for (Prepared& p : prepared)
    if (p.edge) edges.push_back(std::move(*p.edge));
  for (ProbedEdge& e : outlines) edges.push_back(std::move(e));
  std::vector<ProbedEdge>().swap(outlines);
  for (Prepared& p : prepared)
    for (ProbedEdge& part : p.outline_parts) edges.push_back(std::move(part));
  std::vector<Prepared>().swap(prepared);
  if (d0) {
    std::vector<ProbedEdge> behind;
    for (const ProbedEdge& e : edges) cut_edge(e, *d0, f, behind);
    edges = std::move(behind);
  }

  // Step 1: what hides, of the triangles near the edges' probes: the only
  // points whose visibility is asked (a point asked anywhere else must be
  // among them, or the triangles that would hide it are left out).
  std::vector<EdgePiece> pieces;
  {
    const OccluderBvh bvh = [&] {
      AskedCells asked;  // released before the pieces are made
      if (thin) asked = asked_cells(edges, f.x, f.y);
      else asked.everywhere = true;
      return make_occluder_bvh(occluder_triangles(scene, f, d0, asked));
    }();
    if (occluders != nullptr) *occluders = bvh.triangles.size();

    // Steps 6 to 8: pieces of one visibility, flicker absorbed, in claiming
    // order. The occluders are let go once every edge is split.
    // Each edge is split on the pool (it reads only its own records and the
    // test, which any thread may ask); its pieces join the list in edge
    // order, as a walk in order makes it.
    const OcclusionTest test{&bvh, f.eps, out.hatch ? &*out.hatch : nullptr, d0};
    std::vector<std::vector<EdgePiece>> split = kernel::parallel_map(edges.size(), [&](std::size_t k) {
      std::vector<EdgePiece> own = split_by_visibility(edges[k], k, test, f);
      // Its probes are asked nothing more, and of its points the summary
      // reads only the ends and their length in the view: their room goes
      // to the pieces.
      std::vector<Point3>().swap(edges[k].probes);
      ProbedEdge& done = edges[k];
      done.seen_length = seen_length(done.points.items(), frame);
      if (done.shape == EdgeShape::Curve) done.seen_box = seen_box(done.points.items(), frame);
      const Point3 first = done.points.front(), last = done.points.back();
      done.points = {first, last};
      absorb_short_pieces(own, f);
      if (edges[k].folds) part_at_folds(own, f);
      return own;
    });
    put_changes_on_lines(split, f, kChangeReachTolerances * f.tolerance);
    // An edge's longer pieces claim their place first: where an edge lies
    // over itself in the view (a ring's top circle seen edge-on, its far
    // half behind its near one), the far half's bits that the hidden test
    // lets through beside steep facets came first and took the near half's
    // segments around them, leaving gaps of part of a segment at their ends.
    kernel::parallel_for_index(split.size(), [&](std::size_t k) {
      std::vector<EdgePiece>& own = split[k];
      if (own.size() < 2) return;
      std::vector<std::pair<double, std::size_t>> order(own.size());
      for (std::size_t m = 0; m < own.size(); ++m) order[m] = {piece_length(own[m], f), m};
      std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return base::total_order_less(b.first, a.first);
      });
      std::vector<EdgePiece> sorted;
      sorted.reserve(own.size());
      for (const auto& [length, m] : order) sorted.push_back(std::move(own[m]));
      own = std::move(sorted);
    });
    std::size_t count = 0;
    for (const std::vector<EdgePiece>& own : split) count += own.size();
    pieces.reserve(count);
    for (std::vector<EdgePiece>& own : split)
      for (EdgePiece& piece : own) pieces.push_back(std::move(piece));
  }
  std::stable_sort(pieces.begin(), pieces.end(), [&](const EdgePiece& a, const EdgePiece& b) {
    return edge_piece_order(a, b, edges) < 0;
  });

  // Steps 9 to 11: what is not drawn yet, as lines, arcs, circles, polylines.
  std::vector<char> drawn(edges.size(), 0), visible(edges.size(), 0);
  {
    const std::vector<DrawnPiece> runs = uncovered_runs(pieces, scene, f);
    std::vector<EdgePiece>().swap(pieces);  // the runs hold all that is drawn of them
    // Each run's curve is found on the pool (an arc's sweep takes an angle
    // at every point), the pieces listed in run order.
    std::vector<ViewCurve> curves(runs.size());
    kernel::parallel_for_index((runs.size() + kDrawnCurvesPerJob - 1) / kDrawnCurvesPerJob, [&](std::size_t r) {
      const std::size_t end = std::min(runs.size(), (r + 1) * kDrawnCurvesPerJob);
      for (std::size_t k = r * kDrawnCurvesPerJob; k < end; ++k)
        curves[k] = drawn_geometry(runs[k], edges[runs[k].edge], f);
    });
    out.pieces.reserve(runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const DrawnPiece& piece = runs[k];
      const ProbedEdge& e = edges[piece.edge];
      drawn[piece.edge] = 1;
      if (piece.visible) visible[piece.edge] = 1;
      extend_bounds_by(out, curves[k]);
      out.pieces.push_back({std::move(curves[k]), e.id, piece.visible, e.piece_class(piece.visible)});
    }
  }
  join_continuing_arcs(out.pieces, std::max(f.size, 1.0) * kCoincidencePerSize);
  for (const ProjectedPiece& piece : out.pieces) {
    if (const auto* c = std::get_if<CircleCurve>(&piece.geometry)) {
      extend_bounds(out, {c->center.x - c->radius, c->center.y - c->radius});
      extend_bounds(out, {c->center.x + c->radius, c->center.y + c->radius});
    }
  }

  // Steps 12 and 13: summaries, axis marks, and the cut face's extent.
  out.edges = edge_summaries(edges, drawn, visible, scene.cylinder_groups, f.size, frame);
  out.circles = axis_marks(scene.cylinder_groups, out.edges, f.size, frame, d0);
  if (out.hatch)
    for (const ViewLoop& loop : *out.hatch)
      for (const Point2& p : loop) extend_bounds(out, p);
  return out;
}

}  // namespace detail

ProjectedView project_body_edges(const ProjectionScene& scene, const ViewFrame& frame,
                                 const std::optional<Point3>& section_point) {
  return detail::project_view(scene, frame, section_point, true, nullptr);
}

GuardedView project_body_edges_guarded(const ViewJob& job) {
  try {
    if (job.scene == nullptr) base::panic("view job without a scene");
    ProjectedView view = project_body_edges(*job.scene, job.frame, job.section_point);
    view.id = job.view_id;
    return {job.view_id, std::move(view)};
  } catch (...) {
    return {job.view_id, base::Err(panic_message(std::current_exception()))};
  }
}

}  // namespace vantorel::core::drawing::projection
