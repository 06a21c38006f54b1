#include "core/document/saving/save_part.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "base/white_space.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/files/assembly_file.hpp"
#include "core/document/files/drawing_file.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/output_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/saving/drawing_source_reference.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/open_files.hpp"
#include "core/document/store/part_opening.hpp"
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

// What a save of one kind of model writes, in the words of its refusals.
struct SavedKind {
  std::string_view article;    // "a part"
  std::string_view extension;  // its files' own, without the dot
};
constexpr SavedKind kPartKind{"a part", "vtpt"};
constexpr SavedKind kAssemblyKind{"an assembly", "vtasm"};
constexpr SavedKind kDrawingKind{"a drawing", "vtdrw"};

// The models the files of another document kind hold, by their extension.
std::optional<std::string_view> kind_of_extension(std::string_view lowered) {
  if (lowered == "vtpt") return "parts";
  if (lowered == "vtasm") return "assemblies";
  if (lowered == "vtdrw") return "drawings";
  return std::nullopt;
}

// A path ending in another kind's extension would be written with the own
// one appended ("bee.vtasm.vtpt") and the model named after it; `swapped`
// is the one other extension the kind replaces instead.
base::Result<void, OpError> refuse_other_kinds_extension(const fs::path& given, const SavedKind& kind,
                                                         std::string_view swapped = {}) {
  const std::optional<std::string> extension = path_extension(given);
  if (!extension) return {};
  const std::string lowered = ascii_lowercase(*extension);
  if (lowered == kind.extension || lowered == swapped) return {};
  const auto holds = kind_of_extension(lowered);
  if (!holds) return {};
  return base::Err(OpError::make(
      ErrorCode::kBadRequest, "cannot save " + std::string(kind.article) + " as " + text_lossy(given.native()) +
                                  ": ." + *extension + " files hold " + std::string(*holds) + "; " +
                                  std::string(kind.article) + "'s file ends in ." + std::string(kind.extension)));
}

// Called with the store's saving lock held, up to the record of the file.
// Another model that records the target is refused, unless it is an
// unchanged copy of the file the saving model records as well (one file
// opened twice before opens found the open model): writing over it loses
// nothing of it. The refusal names the other model by its id too, since a
// copy has the saving model's own name.
base::Result<void, OpError> refuse_file_of_another_model(const ModelStore& store, const std::string& self,
                                                         const fs::path& target) {
  const std::vector<RecordedFile> files = recorded_files(store);
  bool own_file = false;
  for (const RecordedFile& file : files) {
    if (file.model_id == self) own_file = same_file(file.path, target);
  }
  for (const RecordedFile& file : files) {
    if (file.model_id == self || !same_file(file.path, target)) continue;
    if (own_file && !file.dirty) continue;
    const std::string name = "\"" + file.name + "\"";
    return base::Err(OpError::make(ErrorCode::kBadRequest,
                                   "cannot save to " + text_lossy(target.native()) +
                                       ": it is the file of the open " + file.kind + " " + name +
                                       " (model " + file.model_id +
                                       "); save under another name, or close " + name + " first"));
  }
  return {};
}

// Called with the store's saving lock held, up to the record of the file.
// A model saved back onto a file it read or wrote (its own, or one it was
// saved to before) after another program wrote there (put another file in
// its place, or other bytes in place) would put the model over that
// program's work unseen: refused, and the file as it is now remembered as
// the one asked about. The caller's word to write over it covers that file
// only: one changed again since the question is refused anew.
base::Result<void, OpError> refuse_file_changed_since(ModelStore& store, const std::string& self,
                                                      const fs::path& target,
                                                      bool over_changed_file) {
  if (!file_stamp_now(target)) return {};
  // A folder, a FIFO or a device in the file's place is nothing a save could
  // write over, whatever the user answers: the write refuses it in its own
  // words, and no question is asked.
  std::error_code kind_error;
  if (!fs::is_regular_file(target, kind_error)) return {};
  if (!store.file_changed_since(self, target)) return {};
  if (over_changed_file) {
    if (const auto asked = store.refused_file(self, target); asked && file_is_known(target, *asked))
      return {};
  }
  std::string name = "the model";
  for (const RecordedFile& file : recorded_files(store)) {
    if (file.model_id == self) name = file.name;
  }
  // A file too large to key is known by its stamp alone: the answer covers
  // it while it stays as it was asked about.
  const std::optional<FileStamp> now = file_stamp_now(target);
  const std::optional<std::string> key = file_content_key_now(target);
  if (now && file_stamp_now(target) == now) {
    store.set_refused_file(self, target, KnownFile{*now, key.value_or(""), {}});
  } else {
    store.set_refused_file(self, target, std::nullopt);
  }
  return base::Err(OpError::with_hint(
      OpError::make(ErrorCode::kBadRequest,
                    "cannot save \"" + name + "\" to " + text_lossy(target.native()) + ": " +
                        std::string(kChangedOnDisk) + " \"" + name +
                        "\" was opened or last saved, so saving would write over it"),
      "open the file again to see what it holds now, or save under another name"));
}

// What the model knows of the file a save just put in place: its stamp and
// the key of the bytes written. The question asked before it is answered.
void stamp_saved_file(ModelStore& store, const std::string& id, const fs::path& target,
                      std::string_view text) {
  const std::optional<FileStamp> stamp = file_stamp_now(target);
  store.set_known_file(
      id, target,
      stamp ? std::optional(KnownFile{*stamp, file_content_key(text), {}}) : std::nullopt);
  store.set_refused_file(id, target, std::nullopt);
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
                                                 const std::optional<std::string>& path,
                                                 bool over_changed_file) {
  auto part = store.find_part(id);
  if (!part) return base::Err(part.error());
  auto given = given_path(path, "save_part needs a path");
  if (!given) return base::Err(given.error());
  if (auto refused = refuse_other_kinds_extension(given.value(), kPartKind); !refused)
    return base::Err(refused.error());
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
  std::lock_guard saving(store.saving_lock());
  if (auto held = refuse_file_of_another_model(store, id, target); !held) return base::Err(held.error());
  if (auto changed = refuse_file_changed_since(store, id, target, over_changed_file); !changed)
    return base::Err(changed.error());
  if (auto written = write_output_file(target, text.value()); !written)
    return base::Err(written.error());
  stamp_saved_file(store, id, target, text.value());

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

base::Result<SavedFile, OpError> save_assembly_route(ModelStore& store, const std::string& id,
                                                     const std::shared_ptr<OpenAssembly>& assembly,
                                                     const std::optional<std::string>& path,
                                                     bool over_changed_file) {
  auto given = given_path(path, "save needs a path");
  if (!given) return base::Err(given.error());
  if (auto refused = refuse_other_kinds_extension(given.value(), kAssemblyKind, "vtpt"); !refused)
    return base::Err(refused.error());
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
  std::lock_guard saving(store.saving_lock());
  if (auto held = refuse_file_of_another_model(store, id, target); !held) return base::Err(held.error());
  if (auto changed = refuse_file_changed_since(store, id, target, over_changed_file); !changed)
    return base::Err(changed.error());
  if (auto written = write_output_file(target, text.value()); !written)
    return base::Err(written.error());
  stamp_saved_file(store, id, target, text.value());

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
                                                    const std::optional<std::string>& path,
                                                    bool over_changed_file) {
  auto drawing = store.find_drawing(id);
  if (!drawing) return base::Err(drawing.error());
  auto given = given_path(path, "saving needs a path");
  if (!given) return base::Err(given.error());
  if (auto refused = refuse_other_kinds_extension(given.value(), kDrawingKind); !refused)
    return base::Err(refused.error());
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
  std::lock_guard saving(store.saving_lock());
  if (auto held = refuse_file_of_another_model(store, id, target); !held) return base::Err(held.error());
  if (auto changed = refuse_file_changed_since(store, id, target, over_changed_file); !changed)
    return base::Err(changed.error());
  if (auto written = write_output_file(target, text.value()); !written)
    return base::Err(written.error());
  stamp_saved_file(store, id, target, text.value());

  std::unique_lock lock(entry->document_lock);
  entry->path = target;
  entry->saved_revision = revision;
  entry->document.source = copy->source;
  entry->document.schema = copy->schema;
  return SavedFile::of_written(target.native(), revision, text.value());
}

}  // namespace

base::Result<SavedFile, OpError> save_part(ModelStore& store, const std::string& model_id,
                                           const std::optional<std::string>& path,
                                           bool over_changed_file) {
  if (store.find_drawing(model_id))
    return save_drawing_route(store, model_id, path, over_changed_file);
  if (auto assembly = find_open_assembly(store, model_id))
    return save_assembly_route(store, model_id, assembly, path, over_changed_file);
  return save_part_route(store, model_id, path, over_changed_file);
}

namespace {

// Each entry's document under `name`, every piece that equals its
// neighbour's shared again.
void rename_history(std::vector<PartHistoryEntry>& entries, const std::string& name) {
  const PartHistoryEntry* previous = nullptr;
  for (PartHistoryEntry& entry : entries) {
    entry.rename(name, previous);
    previous = &entry;
  }
}

template <class Document>
void rename_documents(std::vector<Document>& documents, const std::string& name) {
  for (Document& d : documents) d.name = name;
}

bool take_part_name(OpenPart& part, const std::string& name) {
  auto edit = wait_for_background_regen(part);
  if (!edit) return false;
  std::unique_lock lock(part.state_lock());
  PartState& s = part.state();
  if (s.document.name == name) return true;
  part::PartDocument renamed = s.document;
  renamed.name = name;
  part.commit(std::move(renamed), s.result);
  rename_history(s.undo, name);
  rename_history(s.redo, name);
  return true;
}

bool take_assembly_name(OpenAssembly& assembly, const std::string& name) {
  std::lock_guard batch(assembly.batch_lock);
  std::unique_lock lock(assembly.state_lock);
  if (assembly.document.name == name) return true;
  assembly.document.name = name;
  assembly.revision += 1;
  for (AssemblyHistoryEntry& entry : assembly.undo) entry.document.name = name;
  for (AssemblyHistoryEntry& entry : assembly.redo) entry.document.name = name;
  return true;
}

bool take_drawing_name(OpenDrawing& drawing, const std::string& given) {
  // Drawing names are kept without their outer white space, as a rename
  // keeps them.
  const std::string name(base::trim_white_space(given));
  std::lock_guard operation(drawing.operation_lock);
  std::unique_lock lock(drawing.document_lock);
  if (drawing.document.name == name) return true;
  drawing.document.name = name;
  drawing.revision += 1;
  rename_documents(drawing.undo, name);
  rename_documents(drawing.redo, name);
  return true;
}

}  // namespace

bool take_file_name(ModelStore& store, const std::string& model_id, const std::string& name) {
  if (base::trim_white_space(name).empty()) return false;
  const auto found = store.find_model(model_id);
  if (!found) return false;
  // The drawings named after the model follow it.
  if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
    std::string previous;
    {
      std::shared_lock lock((*part)->state_lock());
      previous = (*part)->state().document.name;
    }
    if (!take_part_name(**part, name)) return false;
    follow_source_name(store, model_id, previous, name);
    return true;
  }
  if (const auto* assembly = std::get_if<std::shared_ptr<OpenAssembly>>(&found->model)) {
    std::string previous;
    {
      std::shared_lock lock((*assembly)->state_lock);
      previous = (*assembly)->document.name;
    }
    if (!take_assembly_name(**assembly, name)) return false;
    follow_source_name(store, model_id, previous, name);
    return true;
  }
  if (const auto* drawing = std::get_if<std::shared_ptr<OpenDrawing>>(&found->model))
    return take_drawing_name(**drawing, name);
  return false;
}

namespace {

// The file extension of the documents of one kind; none for a kind that is not saved as a document.
std::string_view document_extension(regen::ModelKind kind) {
  switch (kind) {
    case regen::ModelKind::kPart: return ".vtpt";
    case regen::ModelKind::kAssembly: return ".vtasm";
    case regen::ModelKind::kDrawing: return ".vtdrw";
    default: return {};
  }
}

// The name a document takes from its file: the file's name without its kind's extension, in any case.
std::string document_name_of_file(const std::string& path, std::string_view extension) {
  std::string name = std::filesystem::path(path).filename().string();
  if (!extension.empty() && name.size() > extension.size()) {
    std::string tail = name.substr(name.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == extension) name.resize(name.size() - extension.size());
  }
  return name;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

// The name is that of the file the model records: an assembly saved through a link records, and is named
// after, the file the link names. The second write happens within this call, so no other request comes
// between the rename and the file that holds it.
base::Result<NamedSave, operation::OpError> save_taking_file_name(
    ModelStore& store, const std::string& model_id, const std::optional<std::string>& path,
    bool over_changed_file) {
  // Another such save of the model (an assistant's Save As beside the
  // user's Ctrl+S) waits for this one's rename and second write: run in
  // between, it left the model named after one file and recording the
  // other.
  const std::shared_ptr<std::mutex> named = store.named_save_lock(model_id);
  std::lock_guard whole(*named);
  const auto before = describe_model(store, model_id);
  auto saved = save_part(store, model_id, path, over_changed_file);
  if (!saved) return base::Err(std::move(saved).error());
  NamedSave out{std::move(*saved), false};
  const auto now = describe_model(store, model_id);
  const std::string recorded = now && !now->source_path.empty() ? now->source_path : out.saved.path;
  const std::string_view extension = before ? document_extension(before->kind) : std::string_view();
  if (extension.empty() || before->source_path == recorded) return out;
  const std::string name = document_name_of_file(recorded, extension);
  if (name.empty() || same_ignoring_case(name, before->name) || !take_file_name(store, model_id, name)) return out;
  out.took_name = true;
  if (auto again = save_part(store, model_id, out.saved.path)) out.saved = std::move(*again);
  return out;
}

}  // namespace vantorel::core::document
