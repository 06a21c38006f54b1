#pragma once
// Merging one tool solid into the part's bodies by the feature's body
// operation: new appends a body "b<n>" named "Body <n+1>"; add, cut and
// intersect change the target body through the kernel. An add of a tool
// registered for gluing first asks the kernel to glue it; a tool registered
// as a merged cut batch is cut as a whole and, should that cut fail, piece
// by piece. Tools are told apart by identity (the shared shape), never by
// content.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/part/values/enums.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

// The new body's id for new; nothing for the other operations. On failure
// the target keeps the solid it had before the failing step.
base::Result<std::optional<std::string>, std::string> combine_feature_result(
    RegenContext& context, ShapeHandle tool, part::BodyOperation operation,
    const std::optional<std::string>& target);

}  // namespace vantorel::core::regen
