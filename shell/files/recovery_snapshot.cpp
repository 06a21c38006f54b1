// The snapshot of one open model into this run's session folder, and the
// listing of what earlier runs left.
//
// A snapshot is the document's own file text with three changes that make
// it reopenable without its neighbours: a part leaves out its geometry
// cache (the reopened part regenerates), an assembly's relative component
// paths become absolute (the snapshot lives in another folder than the
// assembly did), and a drawing names its source by the source's current
// file. The model's lock is held only while that text is made; the store
// lock only around the file work, so the two are never held together.
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "base/json/json.hpp"
#include "base/json/value.hpp"
#include "core/document/drawings/source_lookup.hpp"
#include "core/document/files/assembly_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/regen/ops/op_batch.hpp"
#include "shell/files/recovery_state.hpp"
#include "shell/files/state_file.hpp"

namespace vantorel::shell::files {
namespace {

namespace doc = core::document;
namespace json = base::json;
using core::operation::ErrorCode;
using core::operation::OpError;
using core::regen::ModelKind;
using base::Err;

// What step 2 takes from the model, with its lock released again.
struct SnapshotText {
  std::string text;
  std::string name;
  std::optional<std::string> source_path;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> saved_revision;
  std::optional<std::string> source_model_id;  // drawings whose source has no file
  std::string_view kind;
  std::optional<std::string> open_sketch;  // a part's unconfirmed sketch, applied to the text
};

OpError unavailable() { return OpError::make(ErrorCode::kUnsupported, std::string(kRecoveryUnavailableMessage)); }

std::optional<std::string> display_path(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return doc::path_display_text(*path);
}

OpError sketch_refused(const std::string& why) {
  return OpError::make(ErrorCode::kBadRequest,
                       "the open sketch's changes cannot be kept for recovery: " + why);
}

// The one operation that confirms an open sketch: an add_feature of a
// sketch, or an update_feature of a sketch the part has. Anything else is
// no sketch work, and the snapshot is not the place to change a part.
base::Result<const json::Value*, OpError> sketch_op(const json::Value& work,
                                                    const core::part::PartDocument& document) {
  const json::Value* ops = work.is_object() ? work.find("ops") : nullptr;
  const json::Value* name = work.is_object() ? work.find("name") : nullptr;
  if (name == nullptr || !name->is_string() || name->as_string().empty())
    return Err(sketch_refused("it names no sketch"));
  if (ops == nullptr || !ops->is_array() || ops->as_array().size() != 1 ||
      !ops->as_array()[0].is_object())
    return Err(sketch_refused("expected one operation"));
  const json::Value& op = ops->as_array()[0];
  const json::Value* kind = op.find("op");
  const std::string_view word =
      kind != nullptr && kind->is_string() ? std::string_view(kind->as_string()) : "";
  if (word == "add_feature") {
    const json::Value* feature = op.find("feature");
    const json::Value* type =
        feature != nullptr && feature->is_object() ? feature->find("type") : nullptr;
    if (type != nullptr && type->is_string() && type->as_string() == "sketch") return &op;
    return Err(sketch_refused("the added feature is no sketch"));
  }
  if (word == "update_feature") {
    const json::Value* target = op.find("id");
    for (const core::part::Feature& f : document.features) {
      if (target != nullptr && target->is_string() && f.id == target->as_string() &&
          core::part::feature_kind_name(f.kind) == "sketch")
        return &op;
    }
    return Err(sketch_refused("the part has no such sketch"));
  }
  return Err(sketch_refused("expected add_feature or update_feature"));
}

base::Result<SnapshotText, OpError> part_text(const doc::ModelStore& store, const std::string& id,
                                              const json::Value* open_sketch) {
  auto found = store.find_part(id);
  if (!found) return Err(std::move(found).error());
  const auto& part = found.value();
  std::shared_lock lock(part->state_lock());
  const doc::PartState& state = part->state();
  std::optional<core::part::PartDocument> with_sketch;
  std::optional<std::string> sketch_name;
  if (open_sketch != nullptr) {
    auto op = sketch_op(*open_sketch, state.document);
    if (!op) return Err(std::move(op).error());
    auto applied = core::regen::apply_part_op_list(state.document, std::span(op.value(), 1), true);
    if (!applied) return Err(sketch_refused(applied.error().message));
    with_sketch = std::move(applied.value().document);
    sketch_name = open_sketch->find("name")->as_string();
  }
  auto text =
      doc::write_part_file(with_sketch ? *with_sketch : state.document, state.embedded, nullptr);
  if (!text) return Err(OpError::make(ErrorCode::kInternal, text.error()));
  return SnapshotText{std::move(text).value(),
                      state.document.name,
                      display_path(state.path),
                      state.revision,
                      state.saved_revision,
                      std::nullopt,
                      "part",
                      std::move(sketch_name)};
}

base::Result<SnapshotText, OpError> assembly_text(const doc::ModelStore& store, const std::string& id) {
  auto found = store.find_assembly(id);
  if (!found) return Err(std::move(found).error());
  const auto& assembly = found.value();
  std::shared_lock lock(assembly->state_lock);
  core::assembly::AssemblyDocument copy = assembly->document;
  if (assembly->path && assembly->path->has_parent_path()) {
    const std::filesystem::path folder = assembly->path->parent_path();
    for (auto& component : copy.components) {
      auto& form = component.source.form;
      // Index 0 is a "path" source, 2 a "step" source; embedded parts and
      // model ids name no file.
      for (std::size_t index : {std::size_t{0}, std::size_t{2}}) {
        if (form.index() != index) continue;
        std::string& path = index == 0 ? std::get<0>(form) : std::get<2>(form);
        if (!std::filesystem::path(path).is_absolute()) path = doc::path_display_text(folder / path);
      }
    }
  }
  auto text = doc::write_assembly_file(copy, std::nullopt);
  if (!text) return Err(std::move(text).error());
  return SnapshotText{std::move(text).value(),
                      copy.name,
                      display_path(assembly->path),
                      assembly->revision,
                      assembly->saved_revision,
                      std::nullopt,
                      "assembly",
                      std::nullopt};
}

// The current file of a drawing's source model, when it is open and has one.
std::optional<std::string> source_file(const doc::ModelStore& store, const std::string& source_id,
                                       core::drawing::SourceKind kind) {
  using core::drawing::SourceKind;
  switch (kind) {
    case SourceKind::kPart: {
      auto part = store.find_part(source_id);
      if (!part) return std::nullopt;
      std::shared_lock lock(part.value()->state_lock());
      return display_path(part.value()->state().path);
    }
    case SourceKind::kAssembly:
      return display_path(doc::assembly_path(store, source_id));
    case SourceKind::kStep: {
      auto info = doc::describe_model(store, source_id);
      if (!info || info.value().source_path.empty()) return std::nullopt;
      return info.value().source_path;
    }
  }
  return std::nullopt;
}

base::Result<SnapshotText, OpError> drawing_text(const doc::ModelStore& store, const std::string& id) {
  auto found = store.find_drawing(id);
  if (!found) return Err(std::move(found).error());
  const auto& drawing = found.value();
  std::shared_lock lock(drawing->document_lock);
  core::drawing::DrawingDocument copy = drawing->document;
  SnapshotText out;
  if (drawing->source_model_id) {
    if (auto path = source_file(store, *drawing->source_model_id, drawing->source_kind)) {
      copy.source.model = std::move(*path);
    } else if (!doc::names_source_file(copy.source.model)) {
      // A source without a file, or closed before it had one: the drawing
      // comes back only on its recovered model, named by its id in this
      // run. The document's own text may hold the id of the run it was
      // recovered from, which a later run would find as another model.
      copy.source.model = *drawing->source_model_id;
      out.source_model_id = drawing->source_model_id;
    }
    // Otherwise the source is closed, and the drawing names the file it was
    // made from, on which it comes back.
  }
  if (drawing->source_kind != core::drawing::SourceKind::kPart) copy.source.kind = drawing->source_kind;
  copy.schema = core::drawing::DrawingDocument::storage_schema(copy);
  out.text = core::drawing::DrawingDocument::write_json(copy);
  out.name = copy.name;
  out.source_path = display_path(drawing->path);
  out.revision = drawing->revision;
  out.saved_revision = drawing->saved_revision;
  out.kind = "drawing";
  return out;
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Writes an entry's snapshot text, then its record, into the current run's
// folder (created again when it went missing).
base::Result<void, OpError> store_files(const doc::RecoveryStore& store,
                                        const doc::RecoveryEntry& entry, std::string_view text) {
  const std::filesystem::path folder = store.root() / store.session();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return Err(OpError::make(
        ErrorCode::kIo, "cannot create " + doc::path_display_text(folder) + ": " + ec.message()));
  }
  const std::string extension(doc::snapshot_extension(entry.kind));
  // A snapshot holds the user's unsaved work: private like the other state files.
  const auto write = [](const std::filesystem::path& file,
                        std::string_view bytes) -> base::Result<void, OpError> {
    if (auto failure = write_state_file(file, bytes)) {
      return Err(OpError::make(ErrorCode::kIo, "cannot write " + failure->text(file)));
    }
    return {};
  };
  if (auto written = write(folder / (entry.model_id + "." + extension), text); !written)
    return written;
  return write(folder / (entry.model_id + ".json"), doc::recovery_entry_text(entry));
}

// The text of a kept snapshot of a closed drawing, naming its source's
// file instead of its id; none when the source has no file or the
// snapshot does not read. Read without the store lock: the caller checks
// under it that the record is still the one this snapshot belongs to.
std::optional<std::string> kept_drawing_on_file(const doc::RecoveryStore& store,
                                                const doc::ModelStore& models,
                                                const doc::RecoveryEntry& entry) {
  std::ifstream in(store.root() / store.session() / (entry.model_id + ".vtdrw"), std::ios::binary);
  if (!in || !entry.source_model_id) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = core::drawing::DrawingDocument::deserialize(text);
  if (!read) return std::nullopt;
  core::drawing::DrawingDocument document = std::move(read).value();
  auto path = source_file(models, *entry.source_model_id,
                          document.source.kind.value_or(core::drawing::SourceKind::kPart));
  if (!path) return std::nullopt;
  document.source.model = std::move(*path);
  document.schema = core::drawing::DrawingDocument::storage_schema(document);
  return core::drawing::DrawingDocument::write_json(document);
}

// Writes the snapshot of a model that needs one, or removes the earlier
// one; under the store lock.
base::Result<std::optional<doc::RecoveryEntry>, OpError> write_snapshot(
    const doc::RecoveryStore* store, const doc::ModelStore& models, const std::string& id,
    SnapshotText snap) {
  const bool needed =
      !snap.saved_revision || *snap.saved_revision != snap.revision || snap.open_sketch;
  if (store == nullptr) return Err(unavailable());
  // The model's state was read before this lock: a snapshot of a later
  // revision written meanwhile (a client's close keeps one on another
  // thread) stands, neither removed nor overwritten by this older view.
  if (auto current = store->current_entry(id); current && current->revision > snap.revision) {
    return std::optional<doc::RecoveryEntry>(std::move(*current));
  }
  if (!needed) {
    auto removed = store->remove(id);
    if (!removed) return Err(std::move(removed).error());
    return std::optional<doc::RecoveryEntry>{};
  }

  if (auto checked = doc::check_model_id(id); !checked) return Err(std::move(checked).error());

  doc::RecoveryEntry entry;
  entry.id = store->session() + "/" + id;
  entry.model_id = id;
  entry.name = std::move(snap.name);
  entry.source_path = std::move(snap.source_path);
  entry.revision = snap.revision;
  entry.saved_at = now_ms();
  entry.bytes = snap.text.size();
  entry.kind = std::string(snap.kind);
  entry.source_model_id = std::move(snap.source_model_id);
  entry.open_sketch = std::move(snap.open_sketch);
  if (entry.source_path) {
    if (const auto known = models.known_file(id, std::filesystem::path(*entry.source_path))) {
      entry.source_stamp = doc::file_stamp_text(known->stamp);
      if (!known->content_key.empty()) entry.source_content_key = known->content_key;
    }
  }
  if (auto stored = store_files(*store, entry, snap.text); !stored)
    return Err(std::move(stored).error());
  return std::optional<doc::RecoveryEntry>(std::move(entry));
}

}  // namespace

base::Result<std::optional<core::document::RecoveryEntry>, OpError> RecoveryState::snapshot(
    std::string_view model_id, core::document::ModelStore& models) const {
  const std::string id(model_id);
  auto info = doc::describe_model(models, id);
  if (!info) return Err(std::move(info).error());
  std::optional<json::Value> work;
  if (auto text = this->open_sketch(id)) {
    auto parsed = json::parse(*text);
    if (!parsed) return Err(sketch_refused("it is no JSON value"));
    work = std::move(parsed).value();
  }
  const json::Value* open_sketch = work ? &*work : nullptr;

  if (open_sketch != nullptr && info.value().kind != ModelKind::kPart)
    return Err(sketch_refused("model '" + id + "' is not a part"));
  base::Result<SnapshotText, OpError> made = Err(unavailable());
  switch (info.value().kind) {
    case ModelKind::kImported:
      return Err(
          OpError::make(ErrorCode::kBadRequest,
                        "model '" + id + "' is an imported file; it has nothing to recover"));
    case ModelKind::kPart:
      made = part_text(models, id, open_sketch);
      break;
    case ModelKind::kAssembly:
      made = assembly_text(models, id);
      break;
    case ModelKind::kDrawing:
      made = drawing_text(models, id);
      break;
  }
  if (!made) return Err(std::move(made).error());
  SnapshotText snap = std::move(made).value();
  const bool has_file = snap.source_path.has_value();
  const bool is_drawing = info.value().kind == ModelKind::kDrawing;
  auto written = with_store([&](const doc::RecoveryStore* store) {
    return write_snapshot(store, models, id, std::move(snap));
  });
  // A source with a file: drawings kept while it had none name it anew.
  if (written && has_file && !is_drawing) follow_source_file(id, models);
  return written;
}

void RecoveryState::follow_source_file(std::string_view source_id,
                                       core::document::ModelStore& models) const {
  std::vector<doc::RecoveryEntry> naming = with_store([&](const doc::RecoveryStore* store) {
    std::vector<doc::RecoveryEntry> out;
    if (store == nullptr) return out;
    for (doc::RecoveryEntry& entry : store->list_current()) {
      if (entry.kind == "drawing" && entry.source_model_id == source_id)
        out.push_back(std::move(entry));
    }
    return out;
  });
  for (const doc::RecoveryEntry& entry : naming) {
    // An open drawing is snapshotted again: it finds its source's file.
    if (models.find_drawing(entry.model_id)) {
      (void)snapshot(entry.model_id, models);
      continue;
    }
    // A drawing closed with its work kept: its snapshot is rewritten, unless
    // another was written meanwhile.
    const auto store = this->store();
    if (!store) return;
    auto text = kept_drawing_on_file(*store, models, entry);
    if (!text) continue;
    with_store([&](const doc::RecoveryStore* current) {
      if (current == nullptr || current->current_entry(entry.model_id) != std::optional(entry))
        return;
      doc::RecoveryEntry moved = entry;
      moved.source_model_id.reset();
      moved.bytes = text->size();
      moved.saved_at = now_ms();
      (void)store_files(*current, moved, *text);
    });
  }
}

base::Result<std::vector<core::document::RecoveryEntry>, OpError> RecoveryState::list_recoverable() const {
  std::lock_guard lock(store_mutex_);
  if (!store_) return Err(unavailable());
  return store_->list_recoverable();
}

}  // namespace vantorel::shell::files
