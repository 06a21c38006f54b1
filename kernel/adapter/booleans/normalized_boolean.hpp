#pragma once
// The boolean of two exact solids along a fixed ladder of tolerances. The
// pipeline works at one tolerance and may fail, or answer with a body of
// impossible size, where faces are tangent or nearly coincident; so it runs
// up to nine times, on copies moved and scaled to a box diagonal of 100
// ("normalized" rungs) and on the operands as they are ("real" rungs), and
// the first result whose volume the operation can produce wins. Rungs a
// cost prediction deems too expensive are skipped. Shared curved faces may
// settle the answer before the ladder; the acceptance stage judges its
// outcome afterwards.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/booleans/boolean_acceptance.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct LadderRung {
  bool normalized = false;
  double tolerance = 0.0;  // normalized units (diagonal 100) or model units
  friend bool operator==(const LadderRung&, const LadderRung&) = default;
};

// The nine rungs for operands whose vertex box has diagonal d0: normalized
// 2e-3, real 2e-5·d0, normalized 4e-3, 1e-3, real 1e-4·d0, normalized 1e-2,
// 3e-2, 4e-4, real 2e-6·d0.
std::vector<LadderRung> tolerance_ladder(double d0);

// Whether a result volume vr fits the operation on operands of volumes va
// and vb, with a margin of 0.1 % of the larger operand; a result of (almost)
// no volume never fits.
bool plausible_volume(api::BooleanKind kind, double vr, double va, double vb);

// Why a result's shells cannot stand together (the validity check's
// finding on their volumes and nesting), asked only where two of them lie
// within no other's box; none where they can. Each rung's body and the
// coarse last attempt are held to it.
std::optional<std::string> misnested_shells(const topology::Solid& result);

// A result of little volume is no sliver of a failed rung when it is thick
// against the rung's tolerance: its volume over its area (half the
// thickness of a slab) exceeds the tolerance, and it lies within the
// operation's range and its margin. A cut that leaves a slab 0.01 thick of
// a block of 10 (volume 1, below the margin of the tool's 1582) was refused
// on every rung. False for no volume or no area.
bool plausible_thin_volume(api::BooleanKind kind, double vr, double area, double va, double vb,
                           double tolerance);
// The same for a rung's result of volume vr at or below the margin, its
// area measured on the measuring meshes at `chord`; false above the margin
// (plausible_volume decides there) or when it cannot be measured.
bool plausible_thin_result(api::BooleanKind kind, const topology::Solid& result, double vr, double va,
                           double vb, double tolerance, double chord);

// A copy with every point, curve and surface mapped by m; vertices and edges
// shared within the source stay shared in the copy. No attributes, a fresh
// id allocator.
topology::Solid transform_solid(const topology::Solid& solid, const core::Matrix4& m);

// The summary of the last ladder that ran on this thread (all zero after a
// crash inside it); none before the first.
std::optional<LadderSummary> last_ladder_summary();
// How many ladders have run on this thread: whether a call walked one, so
// that a summary left by an earlier call is not taken for its own.
std::uint64_t ladder_walk_count();

// The result body or the refusal; unwinds with Cancelled when the caller's
// token is raised, and with a stop raised outside the ladder's own guard.
KernelResult<api::ShapeHandle> normalized_boolean(const topology::Solid& a, const topology::Solid& b,
                                                  api::BooleanKind kind, std::string_view label,
                                                  std::chrono::steady_clock::time_point start);

}  // namespace vantorel::kernel::adapter
