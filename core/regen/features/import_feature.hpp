#pragma once
// The import feature: the solids of a STEP model (stored in the part file or
// linked by path) brought into the part. The model is imported once per
// source and options and kept in the shared import cache; the chosen solids
// are placed by an optional rotation and translation and applied to the
// part's bodies by the feature's operation, one after another.
#include <string>

#include "core/part/features/import.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/features/feature_outcome.hpp"

namespace vantorel::core::regen {

FeatureOutcome evaluate_import(RegenContext& context, const part::ImportFeature& feature);

// The cache key of a source under the feature's options: the source key,
// then ":all" unless hidden solids are skipped and ":unplaced" unless only
// placed solids are taken.
std::string import_cache_key(const std::string& source_key, bool skip_hidden, bool placed);

}  // namespace vantorel::core::regen
