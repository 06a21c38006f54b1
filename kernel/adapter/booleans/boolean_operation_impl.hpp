#pragma once
// The boolean with its ladder work supplied, so that tests can script the
// rungs through the whole operation frame.
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/normalized_boolean_impl.hpp"

namespace vantorel::kernel::adapter {

KernelResult<ShapeHandle> boolean_operation_with(const ShapeHandle& body, const ShapeHandle& tool,
                                                 api::BooleanKind kind,
                                                 const LadderWorkFactory& make_work);

}  // namespace vantorel::kernel::adapter
