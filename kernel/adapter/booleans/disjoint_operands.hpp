#pragma once
// Booleans whose operands lie apart. When every shell of the body is
// separated from the tool by a gap between their conservative boxes (control
// boxes, which hold the exact faces), nothing can cross or touch: a union is
// the shells of both side by side, and a cut leaves the body as it is. Such
// a boolean meshes, classifies and checks nothing. Its result shares the
// shells of the body in a row (bodies/shell_row.hpp) that keeps each
// shell's box and the box of all the shells before it, so uniting many
// separate pieces one after another costs each union the new piece: its
// box is measured and compared with the box of the body's shells together,
// and only where that box does not lie apart are the shells compared one by
// one, from the boxes the row keeps.
//
// The gap must exceed kDisjointGap times the larger diagonal of the two
// boxes compared: boxes that touch or nearly touch go to the full boolean,
// which merges touching faces.
#include <cstdint>
#include <optional>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Relative to the diagonal of the larger box of a compared pair: far above
// the kernel's point tolerance, so that a gap this wide is a real gap.
inline constexpr double kDisjointGap = 1e-3;

// The result of a union or cut of operands that lie apart; none when they
// may meet (or for an intersection, which the full boolean answers).
std::optional<KernelResult<api::ShapeHandle>> disjoint_boolean(const KernelShape::Solid& body,
                                                               const KernelShape::Solid& tool,
                                                               api::BooleanKind kind);

// How many booleans on this thread were answered that way (for tests and
// benchmarks).
std::uint64_t disjoint_boolean_count();

// How many shells had their box measured for that test on this thread; a
// shell the previous test on the thread met is looked up instead (for tests
// and benchmarks).
std::uint64_t disjoint_boxes_measured();

}  // namespace vantorel::kernel::adapter
