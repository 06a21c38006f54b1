#pragma once
// The (u, v) records of an imported face's boundary built edge piece by edge
// piece: each edge of a loop contributes its 3-D sample points and, when it
// carries a parameter curve on the face, the matching (u, v) samples.
//
// Notation. A record (ProjectedVertex) is a (u, v) with the boundary point it
// stands for; a run is a list of records; the cursor holds the last record
// produced in the loop so far, so that a piece continues where the one
// before it ended (a shared vertex keeps one (u, v) on both sides).
//
// Per piece, strategies in order until one succeeds:
//   prefer_points set     the points projected, then the samples matched
//   prefer_points clear   the samples matched, then the points projected
//   then                  the samples taken as they are (wrapped into the
//                         domain, evaluated on the surface, the loop closed)
// A piece with no working strategy fails, sets the loop's failed flag and
// ends the iteration. Projecting points: a first point within 1e-6 (per
// coordinate) of the cursor's last record reuses its (u, v) without a search;
// every other point is searched with the previous (u, v) as hint (a point
// within 1e-6 of the previous record takes its (u, v) again); the run's ends
// are then repaired where the surface degenerates.
//
// The search, the wrap into the domain and the matching of samples to
// points belong to the tessellation and are passed in (PieceContext).
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/boundary_projection.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// (u, v) and the boundary point it was placed for.
using ProjectedVertex = mesh::BoundaryPoint;
using VertexRun = std::vector<ProjectedVertex>;

struct EdgePiece {
  std::optional<std::vector<Point2>> samples;  // the edge's pcurve on this face
  std::vector<Point3> points;                  // the edge's 3-D samples
};

struct PieceCursor {
  std::optional<ProjectedVertex> last;
};

// The tessellation's matching of a piece's (u, v) samples to its points: the
// records with the advanced cursor, or nothing when they do not match.
template <class S>
using SampleMatching = std::function<std::optional<std::pair<VertexRun, PieceCursor>>(
    const S& surface, std::span<const Point2> samples, std::span<const Point3> points,
    const PieceCursor& cursor)>;

template <class S>
struct PieceContext {
  const S* surface = nullptr;
  bool prefer_points = false;
  BoundaryPointSearch search;   // (P, hint) → (u, v), the caller's trial count built in
  BoundaryParameterWrap wrap;   // into the domain; an empty function keeps the pair
  SampleMatching<S> match_samples;  // an empty function never matches
  bool* failed = nullptr;       // the loop's failed flag (may be null)
};

// ---- the tessellation's run operations

// Both runs in order (either may be absent).
std::optional<VertexRun> join_vertex_runs(std::optional<VertexRun> first,
                                          std::optional<VertexRun> second);

// Records whose (u, v) agrees with the last one kept within 1e-6 in both
// coordinates are dropped; the first record is appended again when the last
// differs from it by more than 1e-6 in either; nothing when none is left.
std::optional<VertexRun> close_vertex_loop(const VertexRun& run);

// At each end of a run of at least two records: where |S_u| ≤ 1e-6·|S_v| the
// record takes its neighbour's u (where |S_v| ≤ 1e-6·|S_u| its v), provided
// both lengths are finite and the surface point there still lies within
// (|P| + 1)·1e-6 of the record's point P.
template <TessellationSurface S>
void fix_degenerate_run_ends(const S& surface, VertexRun& run);

// ---- the strategies

// The piece's points as records with the advanced cursor, or nothing when a
// point cannot be placed.
template <TessellationSurface S>
std::optional<std::pair<VertexRun, PieceCursor>> project_piece_points(
    const S& surface, std::span<const Point3> points, const PieceCursor& cursor,
    const BoundaryPointSearch& search);

// The samples as they are: wrapped without a previous pair, evaluated on the
// surface, closed as a loop. Nothing when a sample is refused or none is left.
template <TessellationSurface S>
std::optional<VertexRun> vertices_from_samples(const S& surface, std::span<const Point2> samples,
                                               const BoundaryParameterWrap& wrap);

// One piece through the strategies; on failure the loop's flag is set.
template <TessellationSurface S>
std::optional<VertexRun> piece_vertices(const EdgePiece& piece, PieceCursor& cursor,
                                        const PieceContext<S>& context);

// The pieces of one loop, cyclically from `start`, `count` of them (reusing
// the pieces from the first when the end is passed). Holds references to the
// pieces and the context.
template <TessellationSurface S>
class EdgePieceIter {
 public:
  EdgePieceIter(std::span<const EdgePiece> pieces, std::size_t start, std::size_t count,
                const PieceContext<S>& context)
      : pieces_(pieces), next_(start), remaining_(pieces.empty() ? 0 : count), context_(&context) {}

  // The next piece's records; nothing when the count is used up or a piece
  // failed (then and afterwards).
  std::optional<VertexRun> next();

  const PieceCursor& cursor() const { return cursor_; }

 private:
  std::span<const EdgePiece> pieces_;
  std::size_t next_;
  std::size_t remaining_;
  const PieceContext<S>* context_;
  PieceCursor cursor_;
};

#define VANTOREL_EDGE_PIECES_EXTERN(S)                                                          \
  extern template void fix_degenerate_run_ends(const S&, VertexRun&);                          \
  extern template std::optional<std::pair<VertexRun, PieceCursor>> project_piece_points(       \
      const S&, std::span<const Point3>, const PieceCursor&, const BoundaryPointSearch&);      \
  extern template std::optional<VertexRun> vertices_from_samples(                              \
      const S&, std::span<const Point2>, const BoundaryParameterWrap&);                        \
  extern template std::optional<VertexRun> piece_vertices(const EdgePiece&, PieceCursor&,      \
                                                          const PieceContext<S>&);             \
  extern template class EdgePieceIter<S>;
VANTOREL_EDGE_PIECES_EXTERN(ModelSurface)
VANTOREL_EDGE_PIECES_EXTERN(StepSurface)
#undef VANTOREL_EDGE_PIECES_EXTERN

}  // namespace vantorel::kernel::meshing
