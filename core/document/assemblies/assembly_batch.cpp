/*
 * Edits run against a private copy of the open assembly, and the live entry is written in one
 * short step at the very end. Each operation is read and applied in order; the copy is then
 * checked as a whole, regenerated, and compared with the previous result to find failures the
 * batch itself brought in. The entry's batch lock is held throughout, while its state lock is
 * taken only to copy the state out and to put the new one in, so reading the state does not wait
 * for a regeneration. Every early return before the commit simply drops the copy.
 */
#include "core/document/assemblies/assembly_batch.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/assembly/checks/assembly_validation.hpp"
#include "core/assembly/report/build_report.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/document/files/component_sources.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_access.hpp"
#include "core/operation/scope.hpp"

namespace vantorel::core::document {

using assembly::regen::AssemblyRegenResult;
using operation::ErrorCode;
using operation::OpError;

namespace {

OpError batch_error(ErrorCode code, std::string message, std::optional<std::string> hint,
                    std::optional<std::string> feature_id, std::optional<std::uint64_t> op_index) {
  OpError error = OpError::make(code, std::move(message));
  if (hint) error = OpError::with_hint(std::move(error), *hint);
  error.feature_id = std::move(feature_id);
  error.op_index = op_index;
  return error;
}

// Gives the operation that last changed this id, or nothing when the batch did not touch it, as
// with a component that was there before and only now fails to load.
std::optional<std::uint64_t> index_of(const std::map<std::string, std::uint64_t>& ids, const std::string& id) {
  auto it = ids.find(id);
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

// Falls back to the path as given when it cannot be made canonical, for example because the file
// does not exist, so the caller still has something to compare.
std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

// The first file component that resolves to the assembly's own file.
std::optional<std::string> component_containing_itself(const assembly::AssemblyDocument& document,
                                                       const std::filesystem::path& own_path) {
  // Both sides are made canonical, so a relative path, a ".." or a symbolic link to the same file
  // still matches. Sources that do not resolve or do not exist are passed over here; a component
  // that cannot be loaded is reported by regeneration instead. Only the direct components are
  // looked at.
  const std::filesystem::path own = canonical_or_same(own_path);
  std::optional<std::filesystem::path> folder;
  if (own_path.has_parent_path()) folder = own_path.parent_path();
  for (const assembly::Component& component : document.components) {
    if (component.source.kind() != assembly::ComponentSource::Kind::kPath) continue;
    auto resolved = resolve_source_path(component.source.text(), folder);
    if (!resolved) continue;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(resolved.value(), error);
    if (error) continue;
    if (canonical == own) return component.id;
  }
  return std::nullopt;
}

bool failed(const assembly::regen::ComponentState& c) { return c.state == assembly::refs::ComponentLoadState::kError; }
bool bad(const assembly::refs::MateReport& m) {
  return m.status == assembly::refs::MateStatus::kConflicting || m.status == assembly::refs::MateStatus::kError;
}

// The first component or mate that fails now and did not fail the same way
// before.
std::optional<OpError> new_failure(const AssemblyRegenResult& before, const AssemblyRegenResult& after,
                                   const std::map<std::string, std::uint64_t>& ids,
                                   std::optional<std::uint64_t> last_op) {
  // Components are checked before mates, so a failed load is reported ahead of a mate that fails
  // too. The message is part of the match: a component that failed before with one text and fails
  // now with another counts as new.
  for (const auto& c : after.components) {
    if (!failed(c)) continue;
    bool old = false;
    for (const auto& o : before.components)
      if (failed(o) && o.id == c.id && o.message == c.message) old = true;
    if (old) continue;
    return batch_error(ErrorCode::kBadRequest,
                       "component '" + c.id + "' could not be loaded: " + c.message.value_or("error"),
                       "nothing was applied; check the component's source path or document", c.id,
                       index_of(ids, c.id));
  }
  for (const auto& m : after.mates) {
    if (!bad(m)) continue;
    bool old = false;
    for (const auto& o : before.mates)
      if (bad(o) && o.id == m.id && o.status == m.status && o.message == m.message) old = true;
    if (old) continue;
    const std::string verb =
        m.status == assembly::refs::MateStatus::kConflicting ? "conflicts with the other mates" : "failed";
    // A mate can start to fail without being edited, for example when another operation moves or
    // constrains its components. With no operation of its own to name, the error points at the
    // last one of the batch.
    auto index = index_of(ids, m.id);
    return batch_error(ErrorCode::kGeometry, "mate '" + m.id + "' " + verb + ": " + m.message.value_or("error"),
                       "nothing was applied; change the mate's references, type or value, or use strict: "
                       "false to keep it",
                       m.id, index ? index : last_op);
  }
  return std::nullopt;
}

}  // namespace

assembly::OpenModels store_models(const ModelStore& store) {
  assembly::OpenModels models;
  // Both callbacks hold the store by reference, so the returned object must not outlive it. Errors
  // are cut down to their message.
  models.describe = [&store](const std::string& id) -> base::Result<regen::ModelInfo, std::string> {
    auto info = describe_model(store, id);
    if (!info) return base::Err(info.error().message);
    return std::move(info).value();
  };
  models.part_document = [&store](const std::string& id) -> base::Result<part::PartDocument, std::string> {
    auto snapshot = part_snapshot(store, id);
    if (!snapshot) return base::Err(snapshot.error().message);
    return std::move(snapshot.value().document);
  };
  return models;
}

base::Result<AssemblyBatchResult, OpError> apply_assembly_operations(ModelStore& store, const std::string& model_id,
                                                                     const std::vector<base::json::Value>& ops,
                                                                     bool dry_run, bool strict) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(found.error());
  OpenAssembly& entry = *found.value();
  // Held until the function returns. assembly_undo_redo takes the same lock, so the history cannot
  // be stepped between the copy below and the commit. The order is batch lock first, then state
  // lock.
  std::lock_guard batch(entry.batch_lock);

  assembly::AssemblyDocument start;
  AssemblyResultHandle start_result;
  std::uint64_t revision = 0;
  std::optional<std::filesystem::path> path;
  {
    std::shared_lock lock(entry.state_lock);
    start = entry.document;
    start_result = entry.result;
    revision = entry.revision;
    path = entry.path;
  }
  // The untouched start is kept beside the working copy: it decides whether anything changed and
  // later becomes the undo entry.
  assembly::AssemblyDocument working = start;

  std::map<std::string, std::uint64_t> ids;
  std::vector<OpFailure> failures;
  std::uint64_t applied = 0;
  bool rebuild = false;
  const assembly::OpenModels models = store_models(store);
  for (std::uint64_t i = 0; i < ops.size(); ++i) {
    const base::json::Value& value = ops[i];
    std::string message;
    auto op = assembly::read_asm_op(value);
    if (!op) {
      message = "invalid op: " + op.error();
    } else {
      auto outcome = assembly::apply_assembly_op(working, std::move(op).value(), models);
      if (outcome) {
        ++applied;
        rebuild |= outcome.value().rebuild;
        // A later operation on the same id overwrites the earlier index. If operation 0 adds "c2"
        // and operation 3 edits it, a failure of "c2" is reported against 3.
        if (outcome.value().changed_id) ids[*outcome.value().changed_id] = i;
        continue;
      }
      message = outcome.error();
    }
    std::optional<std::string> feature_id;
    // Taken from the raw value, so an operation that could not be read can still be named. Only a
    // top-level "id" counts; one nested inside "component" is not found.
    if (value.is_object())
      if (const base::json::Value* id = value.as_object().find("id"); id && id->is_string())
        feature_id = id->as_string();
    if (strict)
      return base::Err(batch_error(ErrorCode::kBadRequest, "op " + std::to_string(i) + ": " + message,
                                   "nothing was applied; fix this op and resend the whole transaction",
                                   std::move(feature_id), i));
    failures.push_back({std::move(message), std::move(feature_id), i});
  }

  if (path) {
    // This check and the validation after it judge the finished document, so they refuse the batch
    // in lenient mode as well; there is no single operation to skip.
    if (auto own = component_containing_itself(working, *path))
      return base::Err(batch_error(ErrorCode::kBadRequest, "component '" + *own + "': an assembly cannot contain itself",
                                   std::nullopt, *own, index_of(ids, *own)));
  }
  if (auto valid = assembly::checks::validate_assembly_document(working); !valid)
    return base::Err(batch_error(ErrorCode::kBadRequest, valid.error(),
                                 "nothing was applied; fix the operation and resend the whole transaction",
                                 std::nullopt, std::nullopt));

  auto report_of = [&](const AssemblyResultHandle& result, std::uint64_t rev) {
    if (result) return assembly::build_assembly_report(model_id, rev, *result);
    assembly::AssemblyReport empty;
    empty.revision = rev;
    return empty;
  };
  // Compares contents, not the number of applied operations: edits that cancel each other out
  // commit nothing and add no undo step. A requested rebuild goes on even with an equal document,
  // since the components may load differently.
  if (working == start && !rebuild)
    return AssemblyBatchResult{std::move(working), report_of(start_result, revision), std::move(failures), applied,
                               false, dry_run};

  // Must come before the regeneration, which could otherwise be served from the cache the rebuild
  // is meant to bypass.
  if (rebuild) store.component_loading().cache.clear();
  auto regenerated = regenerate_for_store(store, working, path);
  // Asked before looking at the regeneration's own error, so a cancelled operation is reported as
  // cancelled whatever the regeneration returned.
  if (operation::current_operation_cancelled()) return base::Err(operation::cancelled_before_commit_error());
  if (!regenerated) return base::Err(regenerated.error());
  AssemblyRegenResult& result = regenerated.value();
  if (strict) {
    const AssemblyRegenResult empty;
    std::optional<std::uint64_t> last_op;
    if (!ops.empty()) last_op = ops.size() - 1;
    // Without an earlier result the comparison runs against an empty one, and every failure counts
    // as new.
    if (auto failure = new_failure(start_result ? *start_result : empty, result, ids, last_op))
      return base::Err(std::move(*failure));
  }
  // Results and components are paired by position, up to the shorter list. A component without a
  // loaded source, or one that failed, keeps the transform it had.
  const std::size_t placed = std::min(result.components.size(), working.components.size());
  for (std::size_t k = 0; k < placed; ++k)
    if (result.components[k].source && !failed(result.components[k]))
      working.components[k].transform = result.components[k].transform;
  AssemblyResultHandle shared = std::make_shared<const AssemblyRegenResult>(std::move(result));

  if (dry_run)
    return AssemblyBatchResult{std::move(working), report_of(shared, revision), std::move(failures), applied, false,
                               true};
  // The last point at which a cancellation is honoured; from here on the commit runs to its end.
  if (operation::current_operation_cancelled()) return base::Err(operation::cancelled_before_commit_error());
  AssemblyBatchResult out;
  {
    std::unique_lock lock(entry.state_lock);
    entry.undo.push_back({std::move(start), std::move(start_result)});
    if (entry.undo.size() > kHistoryLimit) entry.undo.erase(entry.undo.begin());
    // The redo entries continued from the state just replaced, so they no longer fit.
    entry.redo.clear();
    entry.revision += 1;
    entry.document = working;
    entry.result = shared;
    // Built under the lock and after the increment, so the answer carries the new revision
    // together with the document it belongs to. The entry was given a copy above because the
    // working document is moved out here.
    out = AssemblyBatchResult{std::move(working), report_of(shared, entry.revision), std::move(failures), applied,
                              true, false};
  }
  return out;
}

base::json::Value to_json_value(const AssemblyBatchResult& result) {
  base::json::Map object;
  assembly::add_document_member(object, result.document);
  assembly::add_report_member(object, result.report);
  base::json::Value::Array errors;
  for (const OpFailure& f : result.op_errors) {
    base::json::Map e;
    e.insert_or_assign("opIndex", base::json::Value(f.op_index));
    // The member is left out, not written as null, when the operation had no usable id.
    if (f.feature_id) e.insert_or_assign("featureId", base::json::Value(*f.feature_id));
    e.insert_or_assign("message", base::json::Value(f.message));
    errors.push_back(base::json::Value(std::move(e)));
  }
  object.insert_or_assign("opErrors", base::json::Value(std::move(errors)));
  object.insert_or_assign("applied", base::json::Value(result.applied));
  object.insert_or_assign("committed", base::json::Value(result.committed));
  object.insert_or_assign("dryRun", base::json::Value(result.dry_run));
  return base::json::Value(std::move(object));
}

}  // namespace vantorel::core::document
