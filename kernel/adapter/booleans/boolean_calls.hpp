#pragma once
// The calls through which the adapter's boolean reaches the solid boolean
// pipeline and measures what goes in and comes out:
//   boolean_union / _intersection / _difference   one pipeline run at one
//       tolerance; the union answers with its "or" shell, the intersection
//       with its "and" shell, the difference is the intersection with the
//       tool turned over (its errors say "and" too)
//   boolean_attempt    one rung of the tolerance ladder: an operand pair, an
//       operator code and a tolerance, with the pipeline's work counters of
//       exactly that run (the thread's counters are left as they were found)
//   solids_mesh_volume the signed volume enclosed by shells, from a coarse
//       triangulation; solids_check_volume the ladder's measure of a
//       result, exact where it can be; solid_volume the same through mass
//       properties
// None of them changes its operands.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/pipeline/boolean_pipeline.hpp"
#include "kernel/topology/boolean_shell_error.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The pipeline's per-thread counters {mesh_polygons, candidate_pairs,
// pair_polygons}: polygons of both operands' meshes, face pairs intersected
// and the polygons of those pairs.
using BooleanWorkCounters = solid::PipelineStatistics;

using BooleanSolid = base::Result<topology::Solid, topology::BooleanShellError>;

// 0 intersection, 1 union, anything else difference.
using BooleanOperator = std::uint8_t;
inline constexpr BooleanOperator kIntersectionOperator = 0;
inline constexpr BooleanOperator kUnionOperator = 1;
inline constexpr BooleanOperator kDifferenceOperator = 2;

BooleanSolid boolean_union(std::span<const topology::Shell> a, std::span<const topology::Shell> b,
                           double tol);
BooleanSolid boolean_intersection(std::span<const topology::Shell> a,
                                  std::span<const topology::Shell> b, double tol);
// a minus b.
BooleanSolid boolean_difference(std::span<const topology::Shell> a, const topology::Solid& b,
                                double tol);

struct BooleanAttemptResult {
  BooleanSolid result;
  BooleanWorkCounters counters;
};

// What every attempt of one boolean shares. The references are read when an
// attempt starts, so the caller may fill the second pair in after building
// the environment; the token is the caller's, captured because a pool
// worker has none of its own.
struct BooleanAttemptEnvironment {
  const std::optional<CancelToken>& token;
  const topology::Solid& first_a;
  const topology::Solid& first_b;
  const topology::Solid& second_a;
  const topology::Solid& second_b;
  const BooleanOperator& op;
};

// A raised token unwinds with Cancelled before any work. `first_pair`
// selects the first operand pair, else the second.
BooleanAttemptResult boolean_attempt(const BooleanAttemptEnvironment& env, bool first_pair,
                                     double tol);

// Σ over the shells of each shell's enclosed (signed) volume, each shell
// meshed as the pipeline meshes an operand at tolerance `chord` (its options
// and its retry pass), so faces a boolean run at that tolerance has met are
// answered by the face-mesh cache. A plane face is summed over its boundary
// polylines at `chord` instead, which every triangulation of them matches up
// to rounding; a shell with a face that can be taken neither way is meshed
// whole. 0 for no shells.
double solids_mesh_volume(std::span<const topology::Shell> shells, double chord);

// The same, except that a shell every face of which the face-mesh cache
// holds as an operand meshed at the finer tolerance `remembered` (≤ chord)
// is summed over those meshes instead of being meshed again at `chord`: a
// result whose faces are operand faces as they were (a ball minus a ball
// inside it) is measured on the meshes its operands were measured on.
// `ruled`: the operands were meshed with ruled_chord_grids
// (solid::ruled_grids_fit of the pair), as the cache keys their meshes.
double solids_mesh_volume(std::span<const topology::Shell> shells, double chord, double remembered,
                          bool ruled = false);

// The ladder's measure of operands and results: a shell the face-mesh cache
// holds at `remembered` as the function above sums it (the operands, and a
// result made of their faces as they were), any other shell by the flux of
// its exact surfaces through its edges (shell_flux_volume) where that
// measure takes it, else as solids_mesh_volume meshes it at `chord`. The
// faces a boolean made are then measured without a mesh of their own, and
// exactly where a mesh at the check's chord misses about chord / radius.
double solids_check_volume(std::span<const topology::Shell> shells, double chord, double remembered,
                           bool ruled = false);

// The volume that mass properties measure; none when they refuse the body.
std::optional<double> solid_volume(const topology::Solid& solid);

// "boolean <label> failed: <detail>; the result would touch itself along
// that line (a non-manifold edge), which a solid cannot represent", with
// advice to move the bodies apart or let them overlap, kind 5.
KernelError non_manifold_touch_error(std::string_view label, std::string detail);

// Whether the error is one non_manifold_touch_error made.
bool is_non_manifold_touch(const KernelError& error);

}  // namespace vantorel::kernel::adapter
