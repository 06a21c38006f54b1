/*
 * Runs a batch of operations on an open part as one transaction: it copies the part's state,
 * applies and regenerates on the copy, then keeps the outcome as a preview or commits it. The edit
 * guard is held until the return, while the state lock is taken only for short stretches, so
 * readers are not shut out during regeneration. run_part_transaction is given two callbacks, one
 * that embeds import files and one that regenerates. It returns no result when the batch changes
 * nothing.
 */
#include "core/document/store/part_edits.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/document/files/file_access.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/ops/import_embedding.hpp"
#include "core/regen/ops/part_transaction.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

// For example "m3", 2 and "b1" give "mesh/m3/preview2/b1".
std::string preview_mesh_path(std::string_view model_id, std::uint64_t preview, std::string_view body_id) {
  std::string path = "mesh/";
  path += model_id;
  path += "/preview";
  path += std::to_string(preview);
  path += "/";
  path += body_id;
  return path;
}

base::Result<PartOpsResult, OpError> apply_part_operations(ModelStore& store, const std::string& model_id,
                                                           std::span<const base::json::Value> ops, bool dry_run,
                                                           bool strict) {
  // The empty step converts to false and is skipped; `committed` takes its empty default.
  return apply_part_operations(store, model_id, ops, dry_run, strict, {});
}

base::Result<PartOpsResult, OpError> apply_part_operations(ModelStore& store, const std::string& model_id,
                                                           std::span<const base::json::Value> ops, bool dry_run,
                                                           bool strict, const WorkingCopyStep& complete,
                                                           const CommittedStep& committed) {
  const kernel::api::Kernel& kernel = *store.kernel();
  const kernel::api::KernelOperations* kernel_ops = kernel.operations();
  // Comes before the part lookup, so a kernel without operations gives this error even for an
  // unknown id.
  if (kernel_ops == nullptr)
    return base::Err(OpError::make(ErrorCode::kUnsupported,
                                   "kernel '" + std::string(kernel.name()) + "' does not support parametric modeling"));
  auto found = store.find_part(model_id);
  if (!found) return base::Err(found.error());
  OpenPart& part = *found.value();
  // `edit` is not used again but has to live until the return: it keeps other batches on this part
  // waiting until this one has finished.
  auto edit = wait_for_background_regen(part);
  if (!edit) return base::Err(edit.error());

  part::PartDocument snapshot;
  ResultHandle current;
  std::vector<ResultHandle> previews;
  std::uint64_t base_revision = 0;
  regen::PartFiles files;
  {
    std::shared_lock lock(part.state_lock());
    const PartState& s = part.state();
    snapshot = s.document;
    current = s.result;
    // Copying the handles keeps the previews' caches alive for the regeneration, even if the list
    // changes after the lock is released.
    for (const auto& [number, result] : s.previews) previews.push_back(result);
    base_revision = s.revision;
    files = make_part_files(s.path, s.embedded, store.imports());
  }

  regen::PartTransactionSteps steps;
  steps.embed_imports = [&](regen::AppliedOps& applied) -> std::optional<OpError> {
    // In a lenient batch with one failed operation the completion is skipped, though the other
    // operations still count.
    if (complete && applied.op_errors.empty()) complete(applied.document);
    const regen::LoadStepForImport load = [&store](const regen::Bytes& data) -> std::optional<regen::StepImportTraits> {
      if (!data) return std::nullopt;
      const auto [hidden, unplaced] = load_step_for_import(store, *data);
      return regen::StepImportTraits{hidden, unplaced};
    };
    auto added = regen::embed_import_sources(applied, snapshot, files, load);
    if (!added) return std::move(added.error());
    // The exclusive lock is taken only when there is a file to publish.
    if (!added.value().empty()) {
      // Stored files are content-addressed, so publishing them even when the
      // batch is refused later changes what no document names.
      std::unique_lock lock(part.state_lock());
      for (regen::NewStoredFile& file : added.value())
        part.state().embedded.insert_or_assign(file.key, regen::EmbeddedFile{file.name, file.data});
    }
    return std::nullopt;
  };
  steps.regenerate = [&](const part::PartDocument& document) -> base::Result<regen::SharedRegenResult, OpError> {
    operation::set_operation_stage("regenerating the part");
    std::vector<regen::RegenCacheHandle> caches;
    // Both the current result and the kept previews offer their caches, so committing what a dry
    // run has just tried can draw on that run's work.
    if (current && current->regen_cache) caches.push_back(current->regen_cache);
    for (const ResultHandle& preview : previews)
      if (preview && preview->regen_cache) caches.push_back(preview->regen_cache);
    auto fresh = regenerate_part_guarded(*kernel_ops, document, caches, files);
    if (!fresh) return base::Err(std::move(fresh.error()));
    return regen::SharedRegenResult(std::make_shared<const regen::RegenResult>(std::move(fresh.value())));
  };

  auto outcome = regen::run_part_transaction(snapshot, *current, ops, strict, steps);
  if (!outcome) return base::Err(std::move(outcome.error()));
  regen::AppliedOps& applied = outcome.value().applied;
  PartOpsResult answer;
  answer.op_errors = std::move(applied.op_errors);
  answer.applied = applied.applied;
  answer.dry_run = dry_run;

  const regen::SharedRegenResult& fresh = outcome.value().result;
  // Nothing changed: the answer reports the current result at the old revision, and `committed`
  // stays false. A dry run that ends here uses up no preview number.
  if (!fresh) {
    answer.report = regen::regen_report(model_id, base_revision, *current);
    answer.document = std::move(applied.document);
    return answer;
  }

  if (dry_run) {
    std::uint64_t number = 0;
    {
      std::unique_lock lock(part.state_lock());
      PartState& s = part.state();
      // Numbers keep rising while old previews are dropped, so a path is not reused: with a limit
      // of two, a third dry run leaves previews 2 and 3.
      number = ++s.preview_counter;
      s.previews.emplace_back(number, fresh);
      while (s.previews.size() > kPreviewLimit) s.previews.pop_front();
    }
    answer.report = regen::regen_report(model_id, base_revision, *fresh);
    // The report's own paths name a committed revision, which a preview does not have.
    for (operation::BodyReport& body : answer.report.bodies)
      body.mesh_path = preview_mesh_path(model_id, number, body.body_id);
    answer.document = std::move(applied.document);
    return answer;
  }

  {
    std::unique_lock lock(part.state_lock());
    PartState& s = part.state();
    // Checked under the same exclusive lock as the commit, so the revision cannot move in between.
    // A result worked out from an older revision is refused like a cancelled one.
    if (operation::current_operation_cancelled() || s.revision != base_revision)
      return base::Err(operation::cancelled_before_commit_error());
    // Has to come before the commit, which replaces the document and result that the undo entry
    // keeps.
    push_undo(s);
    if (committed) {
      part.commit(std::move(applied.document), fresh);
      // Reads s.document because applied.document has been moved from. The state lock is held
      // here, so the callback must not take it.
      committed(s.document);
    } else {
      part.commit(applied.document, fresh);
      answer.document = std::move(applied.document);
    }
    // s.revision is already the new one: a first edit goes from 1 to 2 and reports 2.
    answer.report = regen::regen_report(model_id, s.revision, *fresh);
  }
  store.touch_recent(fresh->regen_cache);
  answer.committed = true;
  return answer;
}

}  // namespace vantorel::core::document
