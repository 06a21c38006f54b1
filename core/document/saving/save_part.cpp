#include "core/document/saving/save_part.hpp"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "core/document/files/assembly_file.hpp"
#include "core/document/files/drawing_file.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/output_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/saving/drawing_source_reference.hpp"
#include "core/operation/profile.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using operation::ErrorCode;
using operation::OpError;

constexpr std::string_view kSaveDialogHint = "the UI shows a Save dialog when no path is given";

base::Result<fs::path, OpError> given_path(const std::optional<std::string>& path,
                                           std::string_view needs) {
  if (!path || path->empty())
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, std::string(needs)),
                                        kSaveDialogHint));
  return fs::path(*path);
}

// The cache blob to embed: the held one while its key still matches, else a
// fresh encoding; none when the kernel cannot serialize, the part has no
// bodies, or the encoding failed (then said on standard error, unless it
// stopped altogether).
std::optional<GeometryCacheBlob> cache_to_embed(
    const ModelStore& store, const part::PartDocument& document, const ResultHandle& result,
    const std::map<std::string, regen::EmbeddedFile>& embedded,
    const std::optional<GeometryCacheBlob>& held, const fs::path& target) {
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr || !result || result->bodies.empty()) return std::nullopt;
  // Linked files resolve against the folder the part is saved into.
  const std::string key = part_geometry_cache_key(
      store.kernel()->name(), document, make_part_files(target, embedded, store.imports()));
  if (held && held->key == key) return held;
  try {
    auto encoded = operation::profile_time(
        "save: encode geometry cache", [&] { return write_geometry_cache(*ops, key, *result); });
    if (encoded) return std::move(encoded.value());
    std::fprintf(stderr, "%s%s\n", kSavedWithoutCache.data(), encoded.error().c_str());
  } catch (...) {
    // A stop inside the encoder (a cancellation included) costs the cache,
    // never the save.
  }
  return std::nullopt;
}

base::Result<SavedFile, OpError> save_part_route(ModelStore& store, const std::string& id,
                                                 const std::optional<std::string>& path) {
  auto part = store.find_part(id);
  if (!part) return base::Err(part.error());
  auto given = given_path(path, "save_part needs a path");
  if (!given) return base::Err(given.error());
  const fs::path target = path_with_extension(given.value(), "vtpt");

  std::optional<part::PartDocument> document;
  ResultHandle result;
  std::map<std::string, regen::EmbeddedFile> embedded;
  std::optional<GeometryCacheBlob> held;
  std::uint64_t revision = 0;
  {
    std::shared_lock lock(part.value()->state_lock());
    const PartState& s = part.value()->state();
    document = s.document;
    result = s.result;
    embedded = s.embedded;
    held = s.cache_blob;
    revision = s.revision;
  }
  std::optional<GeometryCacheBlob> blob =
      cache_to_embed(store, *document, result, embedded, held, target);
  held.reset();
  auto text = write_part_file(*document, embedded, blob ? &*blob : nullptr);
  if (!text) {
    // A number that could not be read back is the user's to fix, as for
    // assemblies and drawings; anything else the writer refuses is ours.
    const bool users = text.error().starts_with("cannot save: ");
    return base::Err(
        OpError::make(users ? ErrorCode::kBadRequest : ErrorCode::kInternal, text.error()));
  }
  if (auto written = write_output_file(target, text.value()); !written)
    return base::Err(written.error());

  std::unique_lock lock(part.value()->state_lock());
  PartState& s = part.value()->state();
  s.path = target;
  s.saved_revision = revision;
  // An edit committed meanwhile keeps its own state; the new blob belongs
  // to the document written, not to the edited one.
  if (s.revision == revision) s.cache_blob = std::move(blob);
  return SavedFile::of_written(target.native(), revision, text.value());
}

std::shared_ptr<OpenAssembly> find_open_assembly(const ModelStore& store, const std::string& id) {
  const auto found = store.find_model(id);
  if (!found) return nullptr;
  const auto* assembly = std::get_if<std::shared_ptr<OpenAssembly>>(&found->model);
  return assembly ? *assembly : nullptr;
}

// Whether a path has a folder at all (a bare name has the empty one).
std::optional<fs::path> folder_of(const std::optional<fs::path>& path) {
  if (!path || !final_component(path->native())) return std::nullopt;
  return path->parent_path();
}

// Relative file sources made relative to `folder` instead of to wherever
// the process runs, so they keep naming the same files.
void reanchor_components(assembly::AssemblyDocument& document, const fs::path& folder) {
  for (assembly::Component& c : document.components) {
    const auto kind = c.source.kind();
    if (kind != assembly::ComponentSource::Kind::kPath &&
        kind != assembly::ComponentSource::Kind::kStep)
      continue;
    const fs::path path(c.source.text());
    if (path.is_absolute()) continue;
    const std::string anchored = text_lossy((folder / path).native());
    c.source = kind == assembly::ComponentSource::Kind::kPath
                   ? assembly::ComponentSource::of_path(anchored)
                   : assembly::ComponentSource::of_step(anchored);
  }
}

base::Result<SavedFile, OpError> save_assembly_route(const std::shared_ptr<OpenAssembly>& assembly,
                                                     const std::optional<std::string>& path) {
  auto given = given_path(path, "save needs a path");
  if (!given) return base::Err(given.error());
  const fs::path target = assembly_file_path(given.value());

  std::optional<assembly::AssemblyDocument> copy;
  std::uint64_t revision = 0;
  std::optional<fs::path> old_folder;
  {
    std::shared_lock lock(assembly->state_lock);
    copy = assembly->document;
    revision = assembly->revision;
    old_folder = folder_of(assembly->path);
  }
  if (old_folder) reanchor_components(*copy, *old_folder);
  const fs::path target_folder =
      target.parent_path().empty() ? fs::path(".") : target.parent_path();
  auto text = write_assembly_file(
      *copy, final_component(target.native()) ? std::optional(target_folder) : std::nullopt);
  if (!text) return base::Err(text.error());
  if (auto written = write_output_file(target, text.value()); !written)
    return base::Err(written.error());

  std::error_code error;
  fs::path recorded = fs::canonical(target, error);
  if (error) recorded = target;
  std::unique_lock lock(assembly->state_lock);
  const std::optional<fs::path> new_folder = folder_of(recorded);
  const bool unchanged =
      (old_folder && new_folder && *old_folder == *new_folder) || (!old_folder && !new_folder);
  // Re-anchoring the live components (rather than taking the copy's) keeps
  // an edit committed while the file was written.
  if (!unchanged && old_folder) reanchor_components(assembly->document, *old_folder);
  assembly->path = recorded;
  assembly->saved_revision = revision;
  return SavedFile::of_written(target.native(), revision, text.value());
}

base::Result<SavedFile, OpError> save_drawing_route(ModelStore& store, const std::string& id,
                                                    const std::optional<std::string>& path) {
  auto drawing = store.find_drawing(id);
  if (!drawing) return base::Err(drawing.error());
  auto given = given_path(path, "saving needs a path");
  if (!given) return base::Err(given.error());
  const fs::path target = path_with_extension(given.value(), "vtdrw");
  const std::shared_ptr<OpenDrawing>& entry = drawing.value();

  std::optional<drawing::DrawingDocument> copy;
  std::uint64_t revision = 0;
  std::optional<std::string> source_id;
  drawing::SourceKind kind = drawing::SourceKind::kPart;
  {
    std::shared_lock lock(entry->document_lock);
    copy = entry->document;
    revision = entry->revision;
    source_id = entry->source_model_id;
    kind = entry->source_kind;
  }
  if (auto prepared = prepare_drawing_source(store, *copy, source_id, kind, target); !prepared)
    return base::Err(prepared.error());
  copy->schema = drawing::DrawingDocument::storage_schema(*copy);
  auto text = write_drawing_file(*copy);
  if (!text) return base::Err(text.error());
  if (auto written = write_output_file(target, text.value()); !written)
    return base::Err(written.error());

  std::unique_lock lock(entry->document_lock);
  entry->path = target;
  entry->saved_revision = revision;
  entry->document.source = copy->source;
  entry->document.schema = copy->schema;
  return SavedFile::of_written(target.native(), revision, text.value());
}

}  // namespace

base::Result<SavedFile, OpError> save_part(ModelStore& store, const std::string& model_id,
                                           const std::optional<std::string>& path) {
  if (store.find_drawing(model_id)) return save_drawing_route(store, model_id, path);
  if (auto assembly = find_open_assembly(store, model_id))
    return save_assembly_route(assembly, path);
  return save_part_route(store, model_id, path);
}

}  // namespace vantorel::core::document
