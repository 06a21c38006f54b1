#pragma once
// The evaluator of the solid-producing feature kinds: it turns one feature,
// at one instance placement (the identity outside patterns), into the tool
// solids that the part's bodies then take in list order, each with the
// feature's target and body operation.
#include <string_view>
#include <vector>

#include "core/part/features/feature.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

// `feature_id` names the feature in the hole and thread records a hole
// leaves. Every kind that makes no solid of its own fails with "<kind> features
// cannot be patterned or mirrored". The first error ends the evaluation.
base::Result<std::vector<ToolSolid>, std::string> evaluate_solid_feature(
    RegenContext& context, const part::FeatureKind& kind, const Placement& placement,
    std::string_view feature_id = {});

}  // namespace vantorel::core::regen
