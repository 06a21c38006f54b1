/*
 * Opens assemblies in the store and reads them back as a document with its report. Creating one
 * starts from an empty or a supplied document, settles the name, and passes it on to be validated,
 * regenerated and listed, after which a snapshot of the listed entry is the answer. Regeneration
 * goes through one shared wrapper that works out the folder for relative sources and turns the
 * failure text into an error code.
 */
#include "core/document/assemblies/assembly_models.hpp"

#include <shared_mutex>

#include "core/assembly/checks/assembly_validation.hpp"
#include "core/assembly/report/build_report.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/component_verify.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

namespace {
constexpr std::string_view kCancelledText =
    "the operation was cancelled before it committed; nothing was changed";
}

// The regeneration reports its failures as text only, so the code is chosen from the wording: an
// exact match for a cancellation, a prefix for a crash, and a bad request for everything else.
// Rewording those texts where they are produced would change the code callers get.
OpError assembly_regen_error(const std::string& message) {
  if (message == kCancelledText || message == "cancelled")
    return OpError::make(ErrorCode::kCancelled, std::string(kCancelledText));
  if (message.starts_with("assembly regeneration crashed"))
    return OpError::make(ErrorCode::kPanic, message);
  return OpError::make(ErrorCode::kBadRequest, message);
}

base::Result<assembly::regen::AssemblyRegenResult, OpError> regenerate_for_store(
    ModelStore& store, const assembly::AssemblyDocument& document,
    const std::optional<std::filesystem::path>& path,
    const std::optional<assembly::regen::AssemblyDrag>& drag, const assembly::regen::AssemblyRegenResult* last) {
  std::optional<std::filesystem::path> folder;
  // A bare file name such as "a.vtasm" has no parent, so the folder stays empty just as it does
  // for an assembly without a path.
  if (path && path->has_parent_path()) folder = path->parent_path();
  auto result = regenerate_assembly_guarded(store, document, folder, drag, kFlattenTriangleBudget, nullptr, last);
  if (!result) return base::Err(assembly_regen_error(result.error()));
  return std::move(result).value();
}

base::Result<std::string, OpError> open_assembly(ModelStore& store,
                                                 assembly::AssemblyDocument document,
                                                 std::optional<std::filesystem::path> path,
                                                 bool from_recovery) {
  if (auto valid = assembly::checks::validate_assembly_document(document); !valid)
    return base::Err(OpError::make(ErrorCode::kBadRequest, valid.error()));
  // Regenerated before the store is touched, so a failure registers nothing
  // and uses up no model number.
  auto regenerated = regenerate_for_store(store, document, path);
  if (!regenerated) return base::Err(regenerated.error());
  auto entry = std::make_shared<OpenAssembly>();
  entry->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  entry->id = store.next_model_id();
  entry->document = std::move(document);
  entry->path = std::move(path);
  // An ordinarily opened assembly counts its first revision as saved. A recovered one keeps the
  // default saved_revision instead.
  if (!from_recovery) entry->saved_revision = entry->revision;
  // The id and the result handle are taken out first, because the entry is moved into the store on
  // listing. The loop below then reads its own handle and needs no lock, even if the listed entry
  // is given another result meanwhile.
  const std::string id = entry->id;
  const auto result = entry->result;
  store.add_model({id, std::move(entry)});
  // A component the verifier found changed while this assembly regenerated
  // shows stale now, and the verifier's own refresh may have run before the
  // assembly was listed: rebuilding it here shows the regenerated one.
  // Looked at only after listing, so that one of the two always sees it.
  bool stale = false;
  for (const auto& component : result->components)
    if (component.source && assembly::regen::is_stale_tree(*component.source)) stale = true;
  if (stale) refresh_dependent_assemblies(store);
  return id;
}

// The starting point for a new assembly. A supplied document replaces it as a whole, so these
// defaults are not merged into that one.
assembly::AssemblyDocument empty_assembly() {
  assembly::AssemblyDocument document;
  document.schema = std::string(assembly::kAssemblySchema);
  document.name = "Assembly";
  document.units = "mm";
  return document;
}

base::Result<NewAssembly, OpError> new_assembly(ModelStore& store, const std::optional<std::string>& name,
                                                const std::optional<base::json::Value>& document_value) {
  assembly::AssemblyDocument document = empty_assembly();
  if (document_value) {
    auto read = assembly::AssemblyDocument::from_value(*document_value);
    if (!read)
      return base::Err(
          OpError::make(ErrorCode::kBadRequest, "invalid assembly document: " + read.error().message));
    document = std::move(read).value();
  }
  // A name that is empty or only white space is ignored and the document's own name stays. Any
  // other name is used as given, including spaces around it: " Arm " is not trimmed.
  if (name && !part::trim_white_space(*name).empty()) document.name = *name;
  // Checked after the choice above, so the limit holds for a name from the document as well as for
  // one passed in.
  if (auto long_name = part::check_document_name_length(document.name, "the assembly name"))
    return base::Err(OpError::make(ErrorCode::kBadRequest, std::move(*long_name)));
  auto id = open_assembly(store, std::move(document), std::nullopt, false);
  if (!id) return base::Err(id.error());
  auto snapshot = assembly_snapshot(store, id.value());
  if (!snapshot) return base::Err(snapshot.error());
  return NewAssembly{id.value(), std::move(snapshot).value()};
}

base::Result<AssemblySnapshot, OpError> assembly_snapshot(const ModelStore& store, const std::string& model_id) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(found.error());
  const std::shared_ptr<OpenAssembly>& entry = found.value();
  // Held until the return, so the document, the result and the revision all belong to the same
  // state even when a batch commits at that moment.
  std::shared_lock lock(entry->state_lock);
  AssemblySnapshot snapshot{entry->document, {}};
  // Without a result the report stays empty apart from the revision.
  if (entry->result)
    snapshot.report = assembly::build_assembly_report(model_id, entry->revision, *entry->result);
  else
    snapshot.report.revision = entry->revision;
  return snapshot;
}

base::json::Value to_json_value(const AssemblySnapshot& snapshot) {
  base::json::Map object;
  assembly::add_document_member(object, snapshot.document);
  assembly::add_report_member(object, snapshot.report);
  return base::json::Value(std::move(object));
}

}  // namespace vantorel::core::document
