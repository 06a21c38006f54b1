/*
 * Turns the edge pieces of a loop into runs of (u, v) records on a surface. EdgePieceIter walks
 * the pieces cyclically and hands each to piece_vertices, which tries projection and sample
 * matching in the order the context asks for and falls back on the plain samples. The cursor links
 * the pieces: a successful one leaves its last record there, and the next starts from it. The
 * pieces must therefore be taken in loop order, and a failed one ends the walk.
 */
#include "kernel/meshing/edge_pieces.hpp"

#include <cmath>

#include "base/checked.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

Point3 point_of(const ProjectedVertex& r) { return {r.x, r.y, r.z}; }

ProjectedVertex record(const Point2& uv, const Point3& p) { return {uv.x, uv.y, p.x, p.y, p.z}; }

using geometry::point_search_detail::matches;

// The tolerance itself still counts as equal; a NaN coordinate makes the records differ.
bool same_uv(const ProjectedVertex& a, const ProjectedVertex& b) {
  return std::abs(a.u - b.u) <= kParameterTolerance && std::abs(a.v - b.v) <= kParameterTolerance;
}

// One end of a run against its neighbour. The moved pair must still give
// the record's point within 1e-6 of its size (|P| + 1): boundary points of
// a large model lie on the surface only to a relative precision, and an
// absolute 1e-6 would refuse the move on every pole of such a model.
// Derivatives that are not finite tell nothing about a degeneracy.
template <TessellationSurface S>
void fix_end(const S& surface, ProjectedVertex& end, const ProjectedVertex& neighbour) {
  const double su = core::magnitude(surface_u_derivative(surface, end.u, end.v));
  const double sv = core::magnitude(surface_v_derivative(surface, end.u, end.v));
  if (!std::isfinite(su) || !std::isfinite(sv)) return;
  ProjectedVertex moved = end;
  // Where one derivative vanishes, that parameter does not move the point, so its value is
  // arbitrary and the neighbour's can be taken. At the pole of a sphere in (polar angle, azimuth),
  // |S_v| is 0 and the azimuth is replaced. When both are 0, this first branch applies and u
  // moves.
  if (su <= kCollapsedShare * sv) {
    moved.u = neighbour.u;
  } else if (sv <= kCollapsedShare * su) {
    moved.v = neighbour.v;
  } else {
    return;
  }
  const Point3 p = point_of(end);
  // Grows with the distance from the origin: at |P| = 999 it is 1000 times
  // kRelativePointTolerance.
  const double limit = (core::magnitude(p.to_vec()) + 1.0) * kRelativePointTolerance;
  // Only (u, v) changes, the boundary point stays; a NaN distance fails the test and keeps the
  // record as it was.
  if (core::distance(surface_point(surface, moved.u, moved.v), p) <= limit) end = moved;
}

}  // namespace

std::optional<VertexRun> join_vertex_runs(std::optional<VertexRun> first,
                                          std::optional<VertexRun> second) {
  // Absent and empty differ here: two absent runs give nothing, while an empty run that is present
  // still gives a run.
  if (!first) return second;
  if (second) first->insert(first->end(), second->begin(), second->end());
  return first;
}

std::optional<VertexRun> close_vertex_loop(const VertexRun& run) {
  VertexRun kept;
  kept.reserve(run.size() + 1);
  // Compares with the last record kept, not the last one read, so small steps cannot drift away
  // unnoticed: with a tolerance of 1e-6, u = 0, 0.6e-6, 1.2e-6 drops the second and keeps the
  // third.
  for (const ProjectedVertex& r : run)
    if (kept.empty() || !same_uv(kept.back(), r)) kept.push_back(r);
  if (kept.empty()) return std::nullopt;
  // A single remaining record equals itself and is not doubled.
  if (!same_uv(kept.back(), kept.front())) kept.push_back(kept.front());
  return kept;
}

template <TessellationSurface S>
void fix_degenerate_run_ends(const S& surface, VertexRun& run) {
  // A lone record has no neighbour to take a parameter from. With two records, the second call
  // already sees the first one as repaired.
  if (run.size() < 2) return;
  fix_end(surface, run.front(), run[1]);
  fix_end(surface, run.back(), run[run.size() - 2]);
}

template <TessellationSurface S>
std::optional<std::pair<VertexRun, PieceCursor>> project_piece_points(
    const S& surface, std::span<const Point3> points, const PieceCursor& cursor,
    const BoundaryPointSearch& search) {
  std::optional<VertexRun> start;
  std::span<const Point3> rest = points;
  if (cursor.last && !points.empty() && matches(points.front(), point_of(*cursor.last))) {
    // Takes the cursor's (u, v) but the piece's own point, which may differ from the cursor's
    // within the matching tolerance.
    start = VertexRun{record({cursor.last->u, cursor.last->v}, points.front())};
    rest = points.subspan(1);
  }
  VertexRun projected;
  projected.reserve(rest.size());
  std::optional<ProjectedVertex> previous = start ? start->back() : cursor.last;
  for (const Point3& p : rest) {
    std::optional<Point2> uv;
    // Repeated points need no search, so they are placed even when `search` is empty; any other
    // point then fails the piece.
    if (previous && matches(p, point_of(*previous))) {
      uv = Point2(previous->u, previous->v);
    } else if (search) {
      uv = search(p, previous ? std::optional<Point2>(Point2(previous->u, previous->v))
                              : std::nullopt);
    }
    // The caller's cursor has not been touched, so another strategy can start from the same state.
    if (!uv) return std::nullopt;
    projected.push_back(record(*uv, p));
    previous = projected.back();
  }
  std::optional<VertexRun> run = join_vertex_runs(std::move(start), std::move(projected));
  // Repaired before the cursor is taken, so the next piece continues from the corrected (u, v).
  // The run is present even without points, because `projected` is passed as a value.
  fix_degenerate_run_ends(surface, *run);
  PieceCursor next = cursor;
  // A piece without points leaves the cursor where it was.
  if (!run->empty()) next.last = run->back();
  return std::pair{std::move(*run), next};
}

template <TessellationSurface S>
std::optional<VertexRun> vertices_from_samples(const S& surface, std::span<const Point2> samples,
                                               const BoundaryParameterWrap& wrap) {
  VertexRun run;
  run.reserve(samples.size() + 1);
  for (const Point2& sample : samples) {
    const std::optional<Point2> uv = wrap ? wrap(sample, std::nullopt) : std::optional(sample);
    if (!uv) return std::nullopt;
    run.push_back(record(*uv, surface_point(surface, uv->x, uv->y)));
  }
  return close_vertex_loop(run);
}

template <TessellationSurface S>
std::optional<VertexRun> piece_vertices(const EdgePiece& piece, PieceCursor& cursor,
                                        const PieceContext<S>& context) {
  const S& surface = *context.surface;
  const auto from_points = [&] {
    return project_piece_points(surface, piece.points, cursor, context.search);
  };
  const auto from_matched_samples = [&]() -> std::optional<std::pair<VertexRun, PieceCursor>> {
    if (!piece.samples || !context.match_samples) return std::nullopt;
    return context.match_samples(surface, *piece.samples, piece.points, cursor);
  };
  std::optional<std::pair<VertexRun, PieceCursor>> found;
  // Both strategies read `cursor` and return an advanced copy; it is written only after one
  // succeeds, so a failed first attempt does not disturb the second.
  if (context.prefer_points) {
    found = from_points();
    if (!found) found = from_matched_samples();
  } else {
    found = from_matched_samples();
    if (!found) found = from_points();
  }
  if (found) {
    cursor = found->second;
    return std::move(found->first);
  }
  if (piece.samples) {
    if (std::optional<VertexRun> plain = vertices_from_samples(surface, *piece.samples, context.wrap)) {
      // The run was closed as a loop, so the cursor ends on the first sample's (u, v), within the
      // parameter tolerance.
      cursor.last = plain->empty() ? std::nullopt : std::optional(plain->back());
      return plain;
    }
  }
  // Set here and not cleared, so a failure stays visible after later pieces succeed; resetting the
  // flag is up to its owner.
  if (context.failed) *context.failed = true;
  return std::nullopt;
}

template <TessellationSurface S>
std::optional<VertexRun> EdgePieceIter<S>::next() {
  if (remaining_ == 0) return std::nullopt;
  --remaining_;
  // The modulo cannot divide by zero, as the constructor sets the count to 0 for an empty list.
  // With 3 pieces, start 2 and count 3, the pieces taken are 2, 0, 1.
  const EdgePiece& piece = base::checked_at(pieces_, next_ % pieces_.size());
  next_ = next_ % pieces_.size() + 1;
  std::optional<VertexRun> run = piece_vertices(piece, cursor_, *context_);
  if (!run) remaining_ = 0;
  return run;
}

// The template bodies are in this source file, so other sources can link only against the
// instances made here. A further surface type needs a line here and one in the header's matching
// extern list.
#define VANTOREL_EDGE_PIECES_INSTANCE(S)                                                  \
  template void fix_degenerate_run_ends(const S&, VertexRun&);                            \
  template std::optional<std::pair<VertexRun, PieceCursor>> project_piece_points(         \
      const S&, std::span<const Point3>, const PieceCursor&, const BoundaryPointSearch&); \
  template std::optional<VertexRun> vertices_from_samples(const S&, std::span<const Point2>, \
                                                          const BoundaryParameterWrap&);  \
  template std::optional<VertexRun> piece_vertices(const EdgePiece&, PieceCursor&,        \
                                                   const PieceContext<S>&);               \
  template class EdgePieceIter<S>;
VANTOREL_EDGE_PIECES_INSTANCE(ModelSurface)
VANTOREL_EDGE_PIECES_INSTANCE(StepSurface)
#undef VANTOREL_EDGE_PIECES_INSTANCE

}  // namespace vantorel::kernel::meshing
