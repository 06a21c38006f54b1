/*
 * Undo and redo are one exchange between two stacks: the newest entry of the source stack becomes
 * the live state, and the state being left goes onto the other stack. An id that names an open
 * assembly is handed to assembly_undo_redo; a part is stepped here, after waiting for its
 * background regeneration.
 */
#include "core/document/assemblies/undo_redo.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/document/assemblies/assembly_history.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/regen/values/regen_report.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<base::json::Value, OpError> undo_redo(ModelStore& store, const std::string& model_id, bool undo) {
  if (auto model = store.find_model(model_id); model && std::holds_alternative<std::shared_ptr<OpenAssembly>>(model->model))
    return assembly_undo_redo(store, model_id, undo);
  auto found = store.find_part(model_id);
  if (!found) return base::Err(found.error());
  OpenPart& part = *found.value();
  auto edit = wait_for_background_regen(part);
  if (!edit) return base::Err(edit.error());

  part::PartDocument document;
  regen::RegenReport report;
  {
    // The exchange, the copy and the report share one exclusive lock, so the answer describes a
    // single revision. The JSON is built after the lock is released.
    std::unique_lock lock(part.state_lock());
    PartState& s = part.state();
    std::vector<PartHistoryEntry>& source = undo ? s.undo : s.redo;
    std::vector<PartHistoryEntry>& target = undo ? s.redo : s.undo;
    if (source.empty()) return base::Err(OpError::make(ErrorCode::kBadRequest, undo ? "nothing to undo" : "nothing to redo"));
    PartHistoryEntry taken = std::move(source.back());
    source.pop_back();
    // The state left shares its pieces with the one taken, its neighbour.
    target.emplace_back(s.document, s.result, &taken);
    // Stamped before the commit below moves the revision on. With revision 1 saved and an edit
    // made at 2, undo takes the entry stamped 1, commits 3 and moves saved_revision from 1 to 3.
    target.back().revision = s.revision;
    part.commit(taken.document(), std::move(taken.result));
    // Back at the state the file holds: nothing is unsaved any more.
    if (taken.revision != 0 && s.saved_revision == taken.revision) s.saved_revision = s.revision;
    document = s.document;
    report = regen::regen_report(model_id, s.revision, *s.result);
  }
  base::json::Map answer;
  answer.insert_or_assign("document", part::to_json_value(document));
  add_report_member(answer, report);
  return base::json::Value(std::move(answer));
}

}  // namespace vantorel::core::document
