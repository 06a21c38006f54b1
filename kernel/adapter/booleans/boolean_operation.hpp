#pragma once
// The kernel's boolean: union, cut or intersection of two bodies. Both
// handles become exact solids first (their refusals come back unchanged,
// before anything else); the normalized boolean then runs under the crash
// guard, and a raised cancellation turns whatever it produced into "the
// operation was cancelled". A union whose result keeps shells running
// inside each other is refused. Neither handle is changed.
#include <functional>
#include <optional>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_acceptance.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kUnionOverlapHint =
    "the bodies share part of a face (e.g. coplanar end caps that only partly overlap), which the "
    "kernel cannot merge yet; move one body so the faces cross or coincide fully";

KernelResult<ShapeHandle> boolean_operation(const ShapeHandle& body, const ShapeHandle& tool,
                                            api::BooleanKind kind);

// TEST SEAM: what one call of boolean_operation answered, for a test that
// watches every boolean a whole program makes (and compares two modes of
// the kernel over the same inputs).
struct BooleanCall {
  api::BooleanKind kind;
  const KernelResult<ShapeHandle>& result;
  // The summary of the ladder the call walked; none when it needed none
  // (operands apart, or settled by their shared curved faces).
  std::optional<LadderSummary> ladder;
};
using BooleanObserver = std::function<void(const BooleanCall&)>;
// Installs the watcher called at the end of every boolean_operation, on the
// calling thread (an empty one removes it). Process-wide: set it only while
// no boolean runs.
void set_boolean_observer(BooleanObserver observer);

}  // namespace vantorel::kernel::adapter
