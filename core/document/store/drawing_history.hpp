#pragma once
// Undo and redo of drawings: one step swaps the current document with the
// newest copy of the undo or redo list, raises the revision and projects the
// drawing again, so the caller gets the same kind of result as after any
// other drawing command.
#include <functional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Projects a drawing for its new revision (the drawing service's
// re-projection); `dirty` unless the revision is the saved one.
using DrawingReprojection = std::function<base::Result<base::json::Value, operation::OpError>(
    const drawing::DrawingDocument& document, std::uint64_t revision, bool dirty)>;

// "nothing to undo" / "nothing to redo" changes nothing. A failed
// re-projection is returned, but the step stays done.
base::Result<base::json::Value, operation::OpError> drawing_undo_redo(const ModelStore& store, const std::string& model_id,
                                                                      bool undo, const DrawingReprojection& reproject);

}  // namespace vantorel::core::document
