#pragma once
// The interference check of an open assembly, on its latest regeneration:
// the read lock is held only to take the shared result, then everything
// runs unlocked on the caller's thread. STEP components are imported again
// from their files (through the store's import cache) when a marginal pair
// needs their exact solids.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/interference/interference_check.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// The errors of ModelStore::find_assembly unchanged; "no component '<id>'"
// (bad_request) for a requested id the assembly does not have. An assembly
// that never regenerated has nothing to check.
base::Result<assembly::InterferenceReport, operation::OpError> check_interference(
    const ModelStore& store, const std::string& model_id,
    const std::optional<std::vector<std::string>>& component_ids);

}  // namespace vantorel::core::document
