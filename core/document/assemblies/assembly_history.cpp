/*
 * Steps an assembly's history by moving its current state onto one list and taking the last state
 * off the other. The work is split into two passes under the state lock: the first looks at the
 * entry to be restored, and the second makes the swap. Between them, with only the batch lock
 * held, an outdated result is regenerated, so a failure there returns before anything has moved.
 */
#include "core/document/assemblies/assembly_history.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/assembly/report/build_report.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/document/assemblies/assembly_models.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

namespace {

// One stale source is enough. Components without a source have nothing that could go stale and are
// passed over.
bool shows_stale_component(const assembly::regen::AssemblyRegenResult& result) {
  for (const auto& component : result.components)
    if (component.source && assembly::regen::is_stale_tree(*component.source)) return true;
  return false;
}

OpError empty_history(bool undo) {
  return OpError::make(ErrorCode::kBadRequest, undo ? "nothing to undo" : "nothing to redo");
}

}  // namespace

base::Result<base::json::Value, OpError> assembly_undo_redo(ModelStore& store, const std::string& model_id,
                                                            bool undo) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(found.error());
  OpenAssembly& entry = *found.value();
  // Keeps batches and other history steps out while the state lock is released, so the entry
  // examined first is still the last one when the swap happens.
  std::lock_guard batch(entry.batch_lock);

  bool needs_regen = false;
  assembly::AssemblyDocument restored;
  std::optional<std::filesystem::path> path;
  {
    std::shared_lock lock(entry.state_lock);
    const std::vector<AssemblyHistoryEntry>& source = undo ? entry.undo : entry.redo;
    if (source.empty()) return base::Err(empty_history(undo));
    needs_regen = source.back().result && shows_stale_component(*source.back().result);
    // The document is copied only when it has to be regenerated; otherwise the entry is moved over
    // later without a copy.
    if (needs_regen) restored = source.back().document;
    path = entry.path;
  }
  AssemblyResultHandle fresh;
  if (needs_regen) {
    auto regenerated = regenerate_for_store(store, restored, path);
    if (!regenerated) return base::Err(regenerated.error());
    fresh = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  }

  assembly::AssemblyDocument document;
  assembly::AssemblyReport report;
  {
    std::unique_lock lock(entry.state_lock);
    std::vector<AssemblyHistoryEntry>& source = undo ? entry.undo : entry.redo;
    std::vector<AssemblyHistoryEntry>& target = undo ? entry.redo : entry.undo;
    if (source.empty()) return base::Err(empty_history(undo));
    AssemblyHistoryEntry taken = std::move(source.back());
    source.pop_back();
    if (fresh) taken.result = fresh;
    // The current state must be saved before the lines below overwrite it. One entry leaves a list
    // and one joins the other, so their combined length stays the same.
    target.push_back({std::move(entry.document), std::move(entry.result)});
    // Never goes back, even on undo: undoing the change that led to revision 2 gives revision 3.
    entry.revision += 1;
    entry.document = std::move(taken.document);
    entry.result = std::move(taken.result);
    document = entry.document;
    if (entry.result)
      report = assembly::build_assembly_report(model_id, entry.revision, *entry.result);
    else
      report.revision = entry.revision;
  }
  base::json::Map answer;
  assembly::add_document_member(answer, document);
  assembly::add_report_member(answer, report);
  return base::json::Value(std::move(answer));
}

}  // namespace vantorel::core::document
