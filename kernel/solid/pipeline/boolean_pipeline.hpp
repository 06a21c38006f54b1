#pragma once
// The boolean of two solids given as face lists: one run yields both the
// intersection ("and") and the union ("or"). A difference is an intersection
// with the tool's faces turned over beforehand.
//
// Phases, in order and as the trace names them: imprint (coplanar
// overlapping faces cut against each other), mesh (both operands
// tessellated), loops_store (face pairs intersected, the polylines inserted
// into working copies of the face boundaries), edge_polylines (every edge of
// a face to be cut sampled), divide (faces cut along the new loops),
// classify (pieces put inside or outside the other operand), sew_prep and
// sew (kept pieces rebuilt as model faces and sewn into one shell per
// answer). Any phase may end the run without a result; the inputs are never
// changed. With VANTOREL_LADDER_TRACE set, each phase writes
// "PHASE <label> <s.sss>s" to standard error.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

struct PipelineResult {
  std::vector<topology::Face> and_faces;
  std::vector<topology::Face> or_faces;
};

// The work counters of the calling thread; runs only add to them.
struct PipelineStatistics {
  std::uint64_t mesh_polygons = 0;
  std::uint64_t candidate_pairs = 0;
  std::uint64_t pair_polygons = 0;
  // Candidate pairs whose meshes were proven apart before the collision
  // sweep (counted in candidate_pairs and pair_polygons as well).
  std::uint64_t pairs_apart = 0;
  friend bool operator==(const PipelineStatistics&, const PipelineStatistics&) = default;
};
PipelineStatistics pipeline_statistics() noexcept;
// Replaces the calling thread's counters and returns the previous values
// (save and clear with {}, restore with the saved values).
PipelineStatistics exchange_pipeline_statistics(PipelineStatistics values) noexcept;

// Why a run gave no result: the phase that ended it, by its trace label
// (empty for a tolerance ≤ 0, when nothing ran), and what the phase was
// working on where it knows: the face pair (indices into faces_a and
// faces_b; only before a coplanar imprint renumbers the faces), the operand
// (0 for faces_a, 1 for faces_b), or the answer being sewn ("and", "or").
struct PipelineFailure {
  std::string phase;
  std::optional<std::size_t> face_a, face_b;
  std::optional<std::uint8_t> operand;
  std::string answer;
  friend bool operator==(const PipelineFailure&, const PipelineFailure&) = default;
};

// No result for tol ≤ 0 (nothing traced) and whenever a phase fails. The
// calling thread's cancellation token, if any, is honoured: a raised token
// unwinds with Cancelled and leaves nothing behind.
base::Result<PipelineResult, PipelineFailure> run_boolean_pipeline_explained(
    std::span<const topology::Face> faces_a, std::span<const topology::Face> faces_b, double tol);
// The same without the reason.
std::optional<PipelineResult> run_boolean_pipeline(std::span<const topology::Face> faces_a,
                                                   std::span<const topology::Face> faces_b,
                                                   double tol);

}  // namespace vantorel::kernel::solid
