/*
 * Swaps the documents under document_lock, then projects a copy of the new current one with that
 * lock released, so a slow projection does not block readers.
 */
#include "core/document/store/drawing_history.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<base::json::Value, OpError> drawing_undo_redo(const ModelStore& store, const std::string& model_id, bool undo,
                                                           const DrawingReprojection& reproject) {
  auto found = store.find_drawing(model_id);
  if (!found) return base::Err(found.error());
  OpenDrawing& d = *found.value();
  // Held until the projection returns, so steps on one drawing run one after another.
  std::lock_guard operation(d.operation_lock);
  drawing::DrawingDocument view;
  std::uint64_t revision = 0;
  bool dirty = true;
  {
    std::unique_lock lock(d.document_lock);
    std::vector<drawing::DrawingDocument>& from = undo ? d.undo : d.redo;
    std::vector<drawing::DrawingDocument>& to = undo ? d.redo : d.undo;
    if (from.empty()) return base::Err(OpError::make(ErrorCode::kBadRequest, undo ? "nothing to undo" : "nothing to redo"));
    to.push_back(std::move(d.document));
    d.document = std::move(from.back());
    from.pop_back();
    d.revision += 1;
    view = d.document;
    revision = d.revision;
    // The revision only rises, so undoing back to the saved content is still dirty: saved at 1,
    // edited to 2, undone to 3.
    dirty = !(d.saved_revision && *d.saved_revision == d.revision);
  }
  return reproject(view, revision, dirty);
}

}  // namespace vantorel::core::document
