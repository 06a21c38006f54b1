#pragma once
// Stepping an open assembly one change back or forward. The state comes
// back with the result it had, unless a component that result shows has
// gone stale since (a newer state of its source replaced it); then the
// restored document is regenerated first, before anything changes.
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// {"document", "report"} at the new revision; "nothing to undo" / "nothing
// to redo" (bad_request) on an empty history; a failed regeneration's error
// with nothing changed.
base::Result<base::json::Value, operation::OpError> assembly_undo_redo(ModelStore& store, const std::string& model_id,
                                                                       bool undo);

}  // namespace vantorel::core::document
