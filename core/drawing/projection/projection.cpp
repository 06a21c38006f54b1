#include "core/drawing/projection/projection.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "core/drawing/projection/occlusion.hpp"
#include "core/drawing/projection/outlines.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/summaries.hpp"
#include "core/drawing/projection/tangent_sides.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection {

namespace detail {

namespace {

// The lengths of one view of the scene.
Frame view_lengths(const ProjectionScene& scene, const ViewFrame& frame) {
  Frame f{frame.direction, frame.x_axis, frame.y_axis};
  f.size = scene.size;
  const double ten_tolerances = kDepthSlackPerTolerance * scene.tolerance;
  f.eps = ten_tolerances != ten_tolerances ? f.size * kDepthSlackPerSize
                                           : std::max(f.size * kDepthSlackPerSize, ten_tolerances);
  f.tiny2 = f.size * f.size * kTinySquaredPerSize2;
  f.tolerance = scene.tolerance;
  return f;
}

// Steps 3 to 5: the edges to project, cut at the section plane at depth d0
// when there is one. Each edge is prepared on the pool (it reads only its
// own record and the scene), and the prepared ones are listed in scene order.
std::vector<ProbedEdge> edges_to_project(const ProjectionScene& scene, const ViewFrame& frame,
                                         const Frame& f, std::optional<double> d0) {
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
  std::vector<ProbedEdge> outlines =
      face_outlines(scene.smooth_faces, frame, scene.tolerance,
                    kOutlineStepCoverTolerances * f.size * kCoverTolerancePerSize);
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
  return edges;
}

// Steps 1 and 6 to 8: the edges' pieces of one visibility, flicker
// absorbed, in claiming order, hidden by the occluders and the cut face
// `hatch`; `occluders`, when given, receives how many occluders the view
// kept.
std::vector<EdgePiece> pieces_in_claiming_order(const ProjectionScene& scene,
                                                const ViewFrame& frame, const Frame& f,
                                                std::optional<double> d0,
                                                const std::optional<std::vector<ViewLoop>>& hatch,
                                                std::vector<ProbedEdge>& edges, bool thin,
                                                std::size_t* occluders) {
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
    const OcclusionTest test{&bvh, f.eps, hatch ? &*hatch : nullptr, d0};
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
      // A short piece at either end may be where the edge passes behind a
      // line in front (a shoulder's rim behind the outline of the step
      // above it, by a tenth of a millimetre): it stays until the changes
      // are put on the lines.
      absorb_short_pieces(own, f, true, true);
      if (edges[k].folds) part_at_folds(own, f);
      return own;
    });
    const std::vector<std::uint8_t> on_line =
        put_changes_on_lines(split, f, kChangeReachTolerances * f.tolerance);
    // An end piece whose change lies on a line stays, however short (its
    // line hides the edge from there, or shows it: the last bit of a
    // groove's rim on a face seen edge-on, past the end of the sliver of
    // wall in front of the rest of it); any other short one is flicker.
    kernel::parallel_for_index(split.size(), [&](std::size_t k) {
      std::vector<EdgePiece>& own = split[k];
      const std::size_t before = own.size();
      absorb_short_pieces(own, f, (on_line[k] & kFirstChangeOnLine) != 0,
                          (on_line[k] & kLastChangeOnLine) != 0);
      if (own.size() != before && edges[k].folds) part_at_folds(own, f);
    });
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
  return pieces;
}

// Steps 9 to 11: what of the pieces is not drawn yet, as lines, arcs,
// circles, polylines, into `out` (the pieces let go once covered); `drawn`
// and `visible` mark each edge of which anything (anything visible) is
// drawn.
void draw_pieces(std::vector<EdgePiece>& pieces, const ProjectionScene& scene,
                 const std::vector<ProbedEdge>& edges, const Frame& f, ProjectedView& out,
                 std::vector<char>& drawn, std::vector<char>& visible) {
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
}

}  // namespace

ProjectedView project_view(const ProjectionScene& scene, const ViewFrame& frame,
                           const std::optional<Point3>& section_point, bool thin,
                           std::size_t* occluders) {
  const Frame f = view_lengths(scene, frame);
  std::optional<double> d0;
  if (section_point) d0 = f.depth(*section_point);

  ProjectedView out;
  // Step 2: the cut face.
  if (d0) out.hatch = section_loops(scene, f, *d0);

  std::vector<ProbedEdge> edges = edges_to_project(scene, frame, f, d0);
  std::vector<EdgePiece> pieces =
      pieces_in_claiming_order(scene, frame, f, d0, out.hatch, edges, thin, occluders);

  // Steps 9 to 11: what is not drawn yet, as lines, arcs, circles, polylines.
  std::vector<char> drawn(edges.size(), 0), visible(edges.size(), 0);
  draw_pieces(pieces, scene, edges, f, out, drawn, visible);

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
