#pragma once
// Stepping an open part or assembly one change back or forward through its
// histories. A part regenerates nothing: the state an edit replaced comes
// back with the very result it had, under a new revision. An assembly steps
// as assembly_undo_redo does.
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// {"document": the restored document, "report": its regeneration report at
// the new revision}; "nothing to undo" / "nothing to redo" (bad_request)
// when the history is empty.
base::Result<base::json::Value, operation::OpError> undo_redo(ModelStore& store, const std::string& model_id, bool undo);

}  // namespace vantorel::core::document
