#include "shell/commands/events/model_changed.hpp"

#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/regen/values/part_summary.hpp"
#include "shell/commands/events/sketch_columns.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;
namespace document = core::document;
namespace regen = core::regen;
using core::operation::OpError;

namespace {

void log_line(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// What an event or an answer reads of a part: copies taken under the part's
// read lock, so nothing is converted while the lock is held.
struct PartCopy {
  core::part::PartDocument document;
  regen::RegenReport report;
  regen::ModelInfo summary;
};

// The page's form of a part's document: its text without the entities of its
// sketches, and those entities in columns (none when no sketch has any).
struct PageDocument {
  std::string text;
  std::optional<std::string> sketch_entities;
};

PageDocument page_document(const core::part::PartDocument& document) {
  if (!has_entity_columns(document)) return {writers::part_document_text(document), std::nullopt};
  return {writers::part_document_text(without_sketch_entities(document)), sketch_entity_columns(document)};
}

// `page` set: the document goes in the page's form, written under the lock,
// instead of a copy (as large again as the part's own, and alive next to
// the text while an imported drawing's event is made).
base::Result<PartCopy, OpError> copy_part(const document::ModelStore& store, const std::string& model_id,
                                          PageDocument* page = nullptr) {
  auto found = store.find_part(model_id);
  if (!found) return base::Err(found.error());
  const auto& part = found.value();
  std::shared_lock lock(part->state_lock());
  const document::PartState& s = part->state();
  const regen::RegenResult empty;
  const regen::RegenResult& result = s.result ? *s.result : empty;
  std::optional<std::string> source;
  if (s.path) source = document::text_lossy(s.path->native());
  std::optional<std::string> origin;
  if (s.origin_path) origin = document::text_lossy(s.origin_path->native());
  PartCopy copy{{}, regen::regen_report(model_id, s.revision, result), {}};
  if (page != nullptr) {
    *page = page_document(s.document);
    // The page takes its lists of under-constrained entities from its own
    // solves, never from a change: an imported drawing's names every entity.
    for (regen::SketchReport& sketch : copy.report.sketches)
      if (sketch.solve) std::vector<std::string>().swap(sketch.solve->under_constrained);
  } else {
    copy.document = s.document;
  }
  copy.summary = regen::describe_part(
      model_id, regen::PartState{s.document, result, source, origin, s.revision, s.saved_revision});
  return copy;
}

// The event's members: a part's document apart, as the text its records
// write (the same values as its value tree, whose nodes cost more than ten
// bytes for each byte of an imported drawing while the event was made);
// every other member, an assembly's document too, as a value.
struct ChangedPayload {
  std::optional<std::string> document_text;
  std::optional<std::string> sketch_entities;  // written in place of its member's value
  json::Map members;
};

base::Result<ChangedPayload, OpError> payload_of(const document::ModelStore& store, const std::string& model_id) {
  const auto model = store.find_model(model_id);
  const bool assembly = model && std::holds_alternative<std::shared_ptr<document::OpenAssembly>>(model->model);
  ChangedPayload payload;
  payload.members.insert_or_assign("modelId", json::Value(model_id));
  if (assembly) {
    auto snapshot = document::assembly_snapshot(store, model_id);
    if (!snapshot) return base::Err(snapshot.error());
    auto summary = document::describe_model(store, model_id);
    if (!summary) return base::Err(summary.error());
    payload.members.insert_or_assign("kind", json::Value("assembly"));
    payload.members.insert_or_assign("document", core::assembly::to_json_value(snapshot->document));
    payload.members.insert_or_assign("report", core::assembly::to_json_value(snapshot->report));
    payload.members.insert_or_assign("summary", regen::to_json_value(*summary));
  } else {
    PageDocument page;
    auto copy = copy_part(store, model_id, &page);
    if (!copy) return base::Err(copy.error());
    payload.document_text = std::move(page.text);
    if (page.sketch_entities) {
      payload.sketch_entities = std::move(page.sketch_entities);
      payload.members.insert_or_assign(kSketchEntitiesMember, json::Value());
    }
    payload.members.insert_or_assign("report", regen::to_json_value(copy->report));
    payload.members.insert_or_assign("summary", regen::to_json_value(copy->summary));
  }
  return payload;
}

// The members in key order ("document" sorts first of them all), noting
// where "savedPath" and "source" go. The text is made in the document's own
// text, sized once for the members after it (`carried` is the size the
// members "savedPath" and "source" will take): an imported drawing's report
// can be as long as its document, and texts grown by doubling, one copied
// into the other, held four times its size.
ModelChange change_of(const std::string& model_id, ChangedPayload& payload, std::size_t carried) {
  std::vector<std::string> texts;
  texts.reserve(payload.members.size());
  std::size_t size = 2 + carried;
  for (const auto& member : payload.members) {
    const bool columns = payload.sketch_entities && member.key == kSketchEntitiesMember;
    texts.push_back(columns ? std::move(*payload.sketch_entities) : json::to_text(member.value));
    *payload.members.find(member.key) = json::Value();  // a report's tree takes several times its text
    size += texts.back().size() + member.key.size() + 8;
  }
  ModelChange change;
  change.model_id = model_id;
  std::string& out = change.text;
  if (payload.document_text) {
    out = std::move(*payload.document_text);
    const std::string key = "{" + json::to_text(json::Value("document")) + ":";
    size += out.size() + key.size();
    if (out.capacity() < size) out.reserve(size);
    out.insert(0, key);
  } else {
    out.reserve(size);
    out = "{";
  }
  std::optional<std::size_t> saved_path_at;
  std::optional<std::size_t> source_at;
  std::size_t k = 0;
  for (const auto& member : payload.members) {
    if (!saved_path_at && std::string_view(member.key) > "savedPath") saved_path_at = out.size();
    if (!source_at && std::string_view(member.key) > "source") source_at = out.size();
    writers::append_member(out, member.key, texts[k]);
    std::string().swap(texts[k++]);
  }
  change.saved_path_at = saved_path_at.value_or(out.size());
  change.source_at = source_at.value_or(out.size());
  out.push_back('}');
  return change;
}

}  // namespace

void emit_model_changed(AppHandle& app, const document::ModelStore& store, const std::string& model_id,
                        const ChangeSource& source, const std::optional<std::string>& saved_path) {
  auto payload = payload_of(store, model_id);
  if (!payload) {
    log_line("[vantorel] model-changed for " + model_id + ": " + payload.error().message);
    return;
  }
  std::optional<std::string> author;
  if (source) author = source->value_or("AI assistant");
  std::size_t carried = 0;
  if (saved_path) carried += saved_path->size() + 16;  // ,"savedPath":"…"
  if (author) carried += author->size() + 16;
  ModelChange change = change_of(model_id, *payload, carried);
  if (saved_path) set_saved_path(change, *saved_path);
  if (author) set_source(change, std::move(*author));
  if (auto sent = app.emit_model_change(std::move(change)); !sent) {
    log_line(std::string("[vantorel] cannot emit ") + kModelChangedEvent + ": " + sent.error());
  }
}

std::shared_ptr<document::ChangeListener> make_change_hook(std::shared_ptr<AppHandle> app,
                                                           std::weak_ptr<document::ModelStore> store) {
  return std::make_shared<document::ChangeListener>([app = std::move(app), store = std::move(store)](
                                                         const std::string& model_id) {
    if (auto held = store.lock()) emit_model_changed(*app, *held, model_id);
  });
}

base::Result<std::string, OpError> serialize_new_document_result(const document::ModelStore& store,
                                                                const std::string& model_id) {
  auto copy = copy_part(store, model_id);
  if (!copy) return base::Err(copy.error());
  std::string out = "{";
  writers::append_member(out, "modelId", json::to_text(json::Value(model_id)));
  writers::append_member(out, "document", writers::part_document_text(copy->document));
  writers::append_member(out, "report", writers::regen_report_text(copy->report));
  out.push_back('}');
  return out;
}

}  // namespace vantorel::shell::commands
