#include "core/drawing/projection/projection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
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

// Drops the outlines of faces that run wholly along one of the tangent
// edges on the body's outline, every point within `tol` of it: the edge is
// the outline there, from the kernel's own curve, where the faces' meshes
// find it only in bits around it (their facets' normals turn across the
// line of sight at random beside the edge), and the bits, drawn first,
// broke the edge's line into pieces ending a few micrometres off it.
void drop_outlines_along(std::vector<ProbedEdge>& outlines,
                         const std::vector<const ProbedEdge*>& edges,
                         std::span<const SmoothFace> faces, double tol) {
  if (edges.empty()) return;
  // Only a free-form face's outline is found in bits: a ball's, ring's or
  // cylinder's lies on its exact outline, beside the edge or not.
  std::unordered_set<std::string> free_form;
  for (const SmoothFace& face : faces)
    if (std::holds_alternative<OtherSurface>(face.surface)) free_form.insert(face.key);
  struct Box {
    Point3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
    void include(const Point3& p) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bool inside(const Box& o, double reach) const {
      return lo.x >= o.lo.x - reach && lo.y >= o.lo.y - reach && lo.z >= o.lo.z - reach &&
             hi.x <= o.hi.x + reach && hi.y <= o.hi.y + reach && hi.z <= o.hi.z + reach;
    }
  };
  std::vector<Box> boxes(edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k)
    for (const Point3& p : edges[k]->points) boxes[k].include(p);
  const auto near_edge = [&](const Point3& p, const ProbedEdge& e) {
    for (std::size_t i = 0; i + 1 < e.points.size(); ++i) {
      const Point3& a = e.points[i];
      const Vector3 ab = e.points[i + 1] - a;
      const double len2 = dot(ab, ab);
      const double t = len2 > 0.0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
      if (magnitude(a + ab * t - p) <= tol) return true;
    }
    return false;
  };
  std::erase_if(outlines, [&](const ProbedEdge& outline) {
    if (!free_form.contains(outline.id.substr(0, outline.id.rfind('.')))) return false;
    Box box;
    for (const Point3& p : outline.points) box.include(p);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (!box.inside(boxes[k], tol)) continue;
      if (std::all_of(outline.points.begin(), outline.points.end(),
                      [&](const Point3& p) { return near_edge(p, *edges[k]); }))
        return true;
    }
    return false;
  });
}

// The point of a scene edge nearest p: on its circle where it is one, else
// on the curve through its samples.
Point3 nearest_on_edge(const SceneEdge& edge, const Point3& p) {
  if (edge.center && edge.radius && edge.axis) {
    const Vector3 w = p - *edge.center;
    const Vector3 radial = w - *edge.axis * dot(w, *edge.axis);
    const double rho = magnitude(radial);
    if (rho > kDegenerateLength && std::isfinite(rho))
      return *edge.center + radial * (*edge.radius / rho);
  }
  return nearest_on_sampled_curve(edge.samples, 0, edge.samples.size() - 2, p);
}

// Moves each end of a free-form face's outline onto the model edge it
// lies by, within `reach`: found on the face's mesh, it ends on a chord of
// the face's boundary, inside the edge by up to the meshing tolerance, and
// where the outline runs on along the edge (a swept tube's seam) or meets
// an edge drawn there, it ended micrometres off that line.
void snap_outline_ends_to_edges(std::vector<ProbedEdge>& outlines, const ProjectionScene& scene,
                                double reach) {
  std::unordered_set<std::string> free_form;
  for (const SmoothFace& face : scene.smooth_faces)
    if (std::holds_alternative<OtherSurface>(face.surface)) free_form.insert(face.key);
  if (free_form.empty()) return;
  struct Box {
    Point3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  };
  std::vector<Box> boxes;  // of the scene's edges, asked for once
  for (ProbedEdge& outline : outlines) {
    if (outline.points.size() < 2 ||
        !free_form.contains(outline.id.substr(0, outline.id.rfind('.'))))
      continue;
    if (boxes.empty()) {
      boxes.resize(scene.edges.size());
      for (std::size_t k = 0; k < scene.edges.size(); ++k)
        for (const Point3& p : scene.edges[k].samples) {
          Box& b = boxes[k];
          b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
          b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
        }
    }
    std::vector<Point3> points = outline.points.items();
    bool moved = false;
    for (const std::size_t at : {std::size_t{0}, points.size() - 1}) {
      const Point3 end = points[at];
      std::optional<Point3> best;
      double best_distance = reach;
      for (std::size_t k = 0; k < scene.edges.size(); ++k) {
        const Box& b = boxes[k];
        if (end.x < b.lo.x - reach || end.y < b.lo.y - reach || end.z < b.lo.z - reach ||
            end.x > b.hi.x + reach || end.y > b.hi.y + reach || end.z > b.hi.z + reach ||
            scene.edges[k].samples.size() < 2)
          continue;
        const Point3 on = nearest_on_edge(scene.edges[k], end);
        const double dist = magnitude(on - end);
        if (dist <= best_distance) best_distance = dist, best = on;
      }
      if (!best || *best == end) continue;
      if (at < outline.probes.size()) outline.probes[at] = outline.probes[at] + (*best - end);
      points[at] = *best;
      moved = true;
    }
    if (moved) outline.points = std::move(points);
  }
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
    bool tangent_outline = false;  // the whole edge is on the outline
  };
  std::vector<Prepared> prepared = kernel::parallel_map(scene.edges.size(), [&](std::size_t k) {
    const SceneEdge& edge = scene.edges[k];
    Prepared p{prepare_edge(edge, scene, f), {}};
    // A tangent edge along which its two faces turn across the line of
    // sight is where the body's outline runs.
    if (lies_on_tangent_outline(edge, f.d)) {
      p.tangent_outline = p.edge.has_value();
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
  snap_outline_ends_to_edges(outlines, scene, kBorderTolerances * scene.tolerance);
  {
    std::vector<const ProbedEdge*> along_outline;
    for (const Prepared& p : prepared) {
      if (p.edge && p.tangent_outline) along_outline.push_back(&*p.edge);
      for (const ProbedEdge& part : p.outline_parts) along_outline.push_back(&part);
    }
    drop_outlines_along(outlines, along_outline, scene.smooth_faces,
                        f.size * kCoverTolerancePerSize);
  }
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
    const std::vector<DrawnPiece> runs = uncovered_runs(pieces, edges, scene, f);
    std::vector<EdgePiece>().swap(pieces);  // the runs hold all that is drawn of them
    // Each run's curve is found on the pool (an arc's sweep takes an angle
    // at every point), the pieces listed in run order.
    const std::vector<std::vector<EndOnRun>> met = run_ends_on_curves(runs, edges, f);
    std::vector<ViewCurve> curves(runs.size());
    kernel::parallel_for_index((runs.size() + kDrawnCurvesPerJob - 1) / kDrawnCurvesPerJob, [&](std::size_t r) {
      const std::size_t end = std::min(runs.size(), (r + 1) * kDrawnCurvesPerJob);
      for (std::size_t k = r * kDrawnCurvesPerJob; k < end; ++k)
        curves[k] = drawn_geometry(runs[k], edges[runs[k].edge], f, met[k]);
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
