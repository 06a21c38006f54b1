/*
 * Builds the drawing-changed event from what the store holds at the time of the call and sends it
 * through the app. The emit function first asks for the payload text; a failure there or in the
 * sending ends as one line on stderr.
 */
#include "shell/commands/drawings/drawing_changed.hpp"

#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "base/json/json.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::shell::commands::drawings {

namespace json = base::json;

namespace {

void log_line(const std::string& line) {
  // The fixed "%s" format keeps a percent sign in a message from being read as a conversion.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

base::Result<std::string, core::operation::OpError> drawing_changed_payload(
    const core::document::ModelStore& store, const std::string& model_id, const ChangeSource& source,
    const std::optional<std::string>& saved_path) {
  auto found = store.find_drawing(model_id);
  if (!found) return base::Err(found.error());
  const auto& drawing = found.value();
  std::uint64_t revision = 0;
  {
    // The inner block releases this lock before describe_drawing is called on the same drawing.
    std::shared_lock lock(drawing->document_lock);
    revision = drawing->revision;
  }
  json::Map payload;
  payload.insert_or_assign("modelId", json::Value(drawing->id));
  payload.insert_or_assign("revision", json::Value(revision));
  payload.insert_or_assign("summary", core::regen::to_json_value(core::document::describe_drawing(*drawing)));
  // `source` is optional twice over: empty leaves the member out, set without a name gives "AI
  // assistant", and set with a name gives that name.
  if (source) payload.insert_or_assign("source", json::Value(source->value_or("AI assistant")));
  if (saved_path) payload.insert_or_assign("savedPath", json::Value(*saved_path));
  return json::to_text(json::Value(std::move(payload)));
}

void emit_drawing_changed(AppHandle& app, const core::document::ModelStore& store, const std::string& model_id,
                          const ChangeSource& source, const std::optional<std::string>& saved_path) {
  auto payload = drawing_changed_payload(store, model_id, source, saved_path);
  if (!payload) {
    log_line("[vantorel] drawing-changed for " + model_id + ": " + payload.error().message);
    return;
  }
  if (auto sent = app.emit(kDrawingChangedEvent, std::move(payload).value()); !sent) {
    log_line(std::string("[vantorel] cannot emit ") + kDrawingChangedEvent + ": " + sent.error());
  }
}

}  // namespace vantorel::shell::commands::drawings
