/*
 * Copies the state of open parts, imports STEP bytes through the store's import cache, and builds
 * an editable part from an opened STEP model. A conversion reads the source file once; that one
 * buffer is keyed, imported and finally moved into the new part as its embedded file. Until
 * open_part_file succeeds, a refusal simply returns; after that a failed import feature has to be
 * undone by closing the new part. The imported model itself is only read.
 */
#include "core/document/store/part_access.hpp"

#include "core/document/files/file_access.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/regen/imports/import_source.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/import_report.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<PartSnapshot, OpError> part_snapshot(const ModelStore& store, const std::string& id) {
  auto part = store.find_part(id);
  if (!part) return base::Err(part.error());
  std::shared_lock lock(part.value()->state_lock());
  const PartState& s = part.value()->state();
  return PartSnapshot{s.document, regen::regen_report(id, s.revision, *s.result)};
}

regen::ImportedModel cached_step_import(const ModelStore& store, std::span<const std::uint8_t> bytes) {
  return cached_step_import(store, bytes, regen::step_content_key(bytes));
}

regen::ImportedModel cached_step_import(const ModelStore& store,
                                        std::span<const std::uint8_t> bytes,
                                        const std::string& key) {
  // A cached import is returned before the kernel is asked for direct edits, so a hit does not
  // depend on them.
  if (regen::ImportedModel model = store.imports()->get(key)) return model;
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  const kernel::api::DirectEditOperations* direct = ops != nullptr ? ops->direct_edit() : nullptr;
  if (direct == nullptr) return nullptr;
  regen::ImportedModel model;
  try {
    auto imported = direct->import_step(bytes);
    if (!imported) return nullptr;
    model = std::make_shared<const kernel::api::StepImportResult>(std::move(imported.value()));
  } catch (const kernel::Cancelled&) {
    // A cancel has to end the whole operation; turned into a null model it would look like a file
    // that cannot be imported.
    throw;
  } catch (...) {
    return nullptr;
  }
  // Only a successful import gets here, so a failed one is tried again on the next call.
  store.imports()->insert(key, model);
  return model;
}

// {false, false} stands both for a failed import and for one with no hidden solids left out.
// convert_step_to_part learns of a failure later, from the status of the import feature.
std::pair<bool, bool> load_step_for_import(const ModelStore& store, std::span<const std::uint8_t> bytes) {
  const regen::ImportedModel model = cached_step_import(store, bytes);
  if (!model) return {false, false};
  // The import result does not say whether it left unplaced solids out, so
  // the new part's import keeps its own default for them.
  return {kernel::api::has_hidden_bodies_issue(model->issues), false};
}

base::Result<ConvertedPart, OpError> convert_step_to_part(ModelStore& store, const std::string& id) {
  // Copied out of the lookup, so the import outlives `found` and stays usable below even if the
  // model is closed meanwhile.
  std::shared_ptr<OpenImport> import;
  {
    auto found = store.find_model(id);
    if (!found) return base::Err(OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'"));
    if (std::holds_alternative<std::shared_ptr<OpenPart>>(found->model))
      return base::Err(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is already a part"));
    if (const auto* i = std::get_if<std::shared_ptr<OpenImport>>(&found->model)) {
      import = *i;
    } else {
      return base::Err(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is not an imported STEP model"));
    }
  }
  // The file is not read again after this: the key check, the import and the embedded copy all use
  // these bytes, so a write during the conversion cannot mix two versions.
  auto bytes = read_file_capped(import->source);
  if (!bytes)
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kIo, "cannot read the source file " + import->source.string() + ": " + bytes.error()),
        "the STEP file was moved or deleted since it was opened; open it again"));
  // An import with an empty source_key has nothing to compare this key with and is converted from
  // the file as read.
  const std::string key = regen::step_content_key(bytes.value());
  // The part must be the model the user sees, not a file written since.
  if (!import->source_key.empty() && key != import->source_key)
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kIo, "cannot convert " + import->name +
                                          " to a part: the source file " + import->source.string() +
                                          " changed since it was opened"),
        "open the STEP file again to convert it as it is now"));
  const std::string file_name = regen::source_file_name(import->source);

  part::PartDocument document = part::PartDocument::create(import->name);
  part::ImportFeature feature;
  feature.source.name = file_name;
  feature.source.embedded = key;
  // Has to run before the bytes are moved into `embedded` below. The two flags are written to the
  // feature only when true; otherwise its defaults stand.
  const auto [hidden, unplaced] = load_step_for_import(store, bytes.value());
  if (hidden) feature.skip_hidden = true;
  if (unplaced) feature.placed = true;
  document.features.push_back(part::Feature{"f1", file_name, false, part::DeepBox<part::ImportFeature>(std::move(feature))});
  std::map<std::string, regen::EmbeddedFile> embedded;
  // The map key must equal feature.source.embedded, which is how the feature names its stored
  // file.
  embedded[key] = regen::EmbeddedFile{file_name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes.value()))};

  auto opened = open_part_file(store, std::move(document), std::nullopt, true, std::move(embedded), std::nullopt);
  if (!opened) return base::Err(opened.error());
  const std::string& part_id = opened.value();
  if (const auto folder = import->source.parent_path(); !folder.empty()) {
    if (auto part = store.find_part(part_id)) {
      // Ends with this block, because part_snapshot takes the same lock again as a reader.
      std::unique_lock lock(part.value()->state_lock());
      part.value()->state().origin_path = folder;
    }
  }
  auto snapshot = part_snapshot(store, part_id);
  if (!snapshot) return base::Err(snapshot.error());
  // `f` refers to the snapshot's own copy of the report, so its message can still be read after
  // the part is closed.
  for (const regen::FeatureReport& f : snapshot.value().report.features) {
    if (f.status != regen::FeatureStatus::kError) continue;
    (void)store.close_model(part_id);
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kGeometry, "this STEP file cannot be converted into an editable part: " +
                                                                               f.message.value_or("error")),
                                        "the model stays available for viewing, measuring and sectioning"));
  }
  return ConvertedPart{part_id, std::move(snapshot.value())};
}

}  // namespace vantorel::core::document
