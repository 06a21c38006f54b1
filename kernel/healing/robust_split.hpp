#pragma once
// The healing driver: one imported shell in index-table form, healed in a
// fixed order of phases and rebuilt into topology.
//
//   1 sliver removal (sliver tolerance)       2 backup copy (none where the
//                                                caller can make the shell
//                                                again: then made at 9)
//   3 switches, start instant, start trace    4 whole sphere and torus split,
//                                                then closed-edge split
//   5 pass-through split (tol), unless skipped 6 closed-face split (tol)
//   7 rebuild; on failure 8 boundary repair and rebuild; then 9 the backup
// The error of the first rebuild is the one reported; the repaired shell and
// the backup only ever turn a failure into a success. The backup succeeding
// means the shell comes back unhealed (apart from the sliver removal), and
// that is a success: imports rely on getting the shell they read.
//
// A record whose indices name vertices or edges it does not hold is not
// healed: the result is its own rebuild's error.
//
// Switches, read once per call after the backup: MT_BOOL_TRACE (trace
// lines), MT_BOOL_DISABLE_PASS_THROUGH_SPLIT, and
// MT_BOOL_FORCE_SINGLE_FACE_PASS_THROUGH (run the pass-through split on a
// shell of fewer than two faces too; the disable switch wins).
#include <functional>
#include <optional>

#include "base/result.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::healing {

struct HealingTolerances {
  double sliver;  // max(1e-6·size, 1e-5)
  double model;   // min(0.05, max(1e-4, 0.001·size)), and at least 1e-7·size
};

HealingTolerances healing_tolerances(double size);

// `size` is the diagonal of the shell's vertex box (callers pass 1.0 when it
// is not a positive, finite, normal number).
base::Result<topology::Shell, topology::TopologyError> robust_split(
    topology::CompressedShell shell, double size);

// Makes the shell again as it was handed to the healing; none when it cannot.
using ShellAgain = std::function<std::optional<topology::CompressedShell>()>;

// The same, for a caller that can make the shell again: no backup copy is
// held through the phases (for a shell of 10^5 faces, as large as the record
// itself); the shell is made again, and its slivers removed again, only when
// the last try is reached. Without it there, the first error is the answer.
base::Result<topology::Shell, topology::TopologyError> robust_split(topology::CompressedShell shell,
                                                                    double size,
                                                                    const ShellAgain& again);

}  // namespace vantorel::kernel::healing
