#pragma once
// One boundary wire of a trimmed face as one (u, v) polyline on its surface.
//
// The wire's edge polylines are chained into one closed list of n points
// (each polyline without its last point; WirePoints). One attempt walks once
// around it from a start position, n + 1 visits ending on the start point
// (project_boundary_loop of boundary_projection.hpp). Attempts, cheapest
// first, the first result wins:
//   head        from position 0, no seed
//   edge-seed   from the best seed candidate among the other edge starts
//   brute-seed  from the best seed candidate among positions 1 … n − 1, or
//               among kMaxBruteSeeds of them spread evenly over a longer wire
// A seed candidate is a point found without a hint and wrapped into the
// domain; its score |S_u|² + |S_v|² is highest where the parameterisation is
// most regular (ties go to the later candidate).
//
// The result is then made continuous across closed directions (and
// re-centred on the range), shifted by whole turns so that its mean lies in
// [lo, lo + 2π) of each periodic direction, and closed with a copy of its
// first record when its ends differ and its last point lies on a degenerate
// line (S_u or S_v vanishing). A polyline that runs once around a periodic
// direction stays open here; the loop builder closes it along the seam.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/meshing/boundary_projection.hpp"
#include "kernel/meshing/boundary_search.hpp"
#include "kernel/meshing/periodic_seams.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {

struct WirePoints {
  std::vector<Point3> points;
  // Position in `points` of the first point of every edge that contributed.
  std::vector<std::size_t> edge_starts;
};

// Appends an edge polyline (in wire direction) to the chain; fewer than two
// points contribute nothing.
void append_edge_points(WirePoints& wire, std::vector<Point3> polyline);

// A model wire in stored order, each polyline copied under its edge's lock.
WirePoints collect_wire_points(const topology::MeshedWire& wire);

// One use of an imported shell's edge by a wire.
struct StepEdgeUse {
  std::uint64_t edge = 0;
  bool forward = true;

  friend bool operator==(const StepEdgeUse&, const StepEdgeUse&) = default;
};

// An imported wire: in list order when the face follows its surface, else
// from the last use to the first, each inverted. Edge numbers beyond the
// table contribute nothing.
WirePoints collect_wire_points(std::span<const StepEdgeUse> uses, bool face_orientation,
                               std::span<const std::vector<Point3>> edge_polylines);

// The most positions the brute-seed attempt tries. Each is a search without
// a hint, presearch included, so trying every point made the last resort
// quadratic in the wire: a seam spline thrown to 1e11 by a misplaced decimal
// point, divided into 65537 points at a chord fit for the body's vertices
// and met twice by its face's wire, took half a minute per pass. A wire of
// at most kMaxBruteSeeds + 1 points tries every position.
inline constexpr std::size_t kMaxBruteSeeds = 1024;

// The brute-seed attempt's positions for a wire of n points: 1 … n − 1 in
// order when there are at most kMaxBruteSeeds of them, else kMaxBruteSeeds
// increasing positions 1 + ⌊j·(n − 1)/kMaxBruteSeeds⌋, j = 0 … kMaxBruteSeeds − 1.
std::vector<std::size_t> brute_seed_positions(std::size_t n);

struct SeedCandidate {
  double score;
  std::size_t position;
  Point2 uv;
};

template <BoundaryProjectionSurface S>
std::optional<SeedCandidate> evaluate_seed_candidate(const S& surface,
                                                     const BoundaryPointSearch& search,
                                                     std::span<const Point3> points,
                                                     std::size_t position);

template <BoundaryProjectionSurface S>
void unwrap_closed_directions(const S& surface, Polyline& polyline);

// The "BPROJ_OUTCOME face=… attempt=ladder ok=…" line, written while
// MT_DEBUG_BOUNDARY_PROJECTION is present.
void report_projection_outcome(bool ok);

// The point path of the projection (head, edge-seed, brute-seed, then the
// finishing steps). None when the wire has no points (without an outcome
// line) or no attempt succeeds. `predicted_starts` (measuring meshes only)
// starts each point's search where the last step leads (BoundaryPass).
template <BoundaryProjectionSurface S>
std::optional<Polyline> project_wire_points(const S& surface, const WirePoints& wire,
                                            double tolerance, const BoundaryPointSearch& search,
                                            bool predicted_starts = false);

// project_wire_points with the pass's search on a model surface. With the
// model surfaces' own searches (model_surface_searches), searches started
// from the previous pair and boundary tracing off, the result is remembered
// by value in the face-mesh cache (find_wire_projection) and a wire met
// again is answered from there, the same bits; other searches, predicted
// starts, a traced run and a failed projection are projected every time.
std::optional<Polyline> project_model_wire_points(const ModelSurface& surface, const WirePoints& wire,
                                                  double tolerance, const PointSearchSettings& settings,
                                                  const SurfaceSearches<ModelSurface>& searches,
                                                  bool predicted_starts = false);

// A model wire with the pass's search (project_model_wire_points of its
// chained points).
std::optional<Polyline> project_boundary_wire(const ModelSurface& surface,
                                              const topology::MeshedWire& wire, double tolerance,
                                              const PointSearchSettings& settings,
                                              const SurfaceSearches<ModelSurface>& searches,
                                              bool predicted_starts = false);

extern template std::optional<Polyline> project_wire_points(const ModelSurface&, const WirePoints&,
                                                            double, const BoundaryPointSearch&,
                                                            bool);
extern template std::optional<Polyline> project_wire_points(const StepSurface&, const WirePoints&,
                                                            double, const BoundaryPointSearch&,
                                                            bool);
extern template void unwrap_closed_directions(const ModelSurface&, Polyline&);
extern template void unwrap_closed_directions(const StepSurface&, Polyline&);
extern template std::optional<SeedCandidate> evaluate_seed_candidate(
    const ModelSurface&, const BoundaryPointSearch&, std::span<const Point3>, std::size_t);
extern template std::optional<SeedCandidate> evaluate_seed_candidate(
    const StepSurface&, const BoundaryPointSearch&, std::span<const Point3>, std::size_t);

}  // namespace vantorel::kernel::meshing
