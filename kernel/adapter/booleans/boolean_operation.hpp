#pragma once
// The kernel's boolean: union, cut or intersection of two bodies. Both
// handles become exact solids first (their refusals come back unchanged,
// before anything else); the normalized boolean then runs under the crash
// guard, and a raised cancellation turns whatever it produced into "the
// operation was cancelled". A union whose result keeps shells running
// inside each other is refused. Neither handle is changed.
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kUnionOverlapHint =
    "the bodies share part of a face (e.g. coplanar end caps that only partly overlap), which the "
    "kernel cannot merge yet; move one body so the faces cross or coincide fully";

KernelResult<ShapeHandle> boolean_operation(const ShapeHandle& body, const ShapeHandle& tool,
                                            api::BooleanKind kind);

}  // namespace vantorel::kernel::adapter
