/*
 * Handles the page's drawing commands: arguments are read from the call, the core does the work in
 * the body given to frame::start_command, and the answer writes the resulting state or record as
 * text. Creating, undo, redo and committed batches announce the drawing before their answer is
 * returned, while reading and exporting announce nothing. Where a command names a file, the path
 * check comes before start_command, and a refusal is answered directly on call.reply with no
 * command started.
 */
#include "shell/commands/drawings/drawing_commands.hpp"

#include <utility>

#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/store/drawing_history.hpp"
#include "core/document/values/export_format.hpp"
#include "core/part/material/white_space.hpp"
#include "shell/commands/documents/path_checks.hpp"
#include "shell/commands/drawings/drawing_changed.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/drawing_records.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands::drawings {

namespace json = base::json;
namespace doc = core::document;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

// Sends nothing when the shell has no app. No source is passed on, so the event's payload has no
// "source" member.
void announce(const Shell& shell, const doc::ModelStore& store, const std::string& model_id) {
  if (shell.app) emit_drawing_changed(*shell.app, store, model_id);
}

// Keeps an argument that was not given apart from one that was; a given value is copied out of the
// call.
std::optional<json::Value> optional_value(const CommandCall& call, std::string_view name) {
  const json::Value* v = call.args.get(name);
  if (v == nullptr) return std::nullopt;
  return *v;
}

// Keeps three states, unlike args.boolean as used for "autoDimension": the core can tell an
// explicit false from a flag that was not given.
std::optional<bool> optional_bool(const CommandCall& call, std::string_view name) {
  const json::Value* v = call.args.get(name);
  if (v == nullptr) return std::nullopt;
  return v->as_bool();
}

// One step back or forward. The core hands the re-projected state to its
// callback; it is kept as the state itself, so the answer is written like
// every other drawing answer instead of from a sorted value.
frame::Outcome<doc::DrawingState> undo_redo_state(const doc::ModelStore& store, const std::string& model_id,
                                                  bool undo) {
  auto found = store.find_drawing(model_id);
  if (!found) return base::Err(std::move(found.error()));
  // Looked up before the step because the callback passes this pointer to reproject_drawing.
  const std::shared_ptr<doc::OpenDrawing> drawing = found.value();
  std::optional<doc::DrawingState> kept;
  const doc::DrawingReprojection reproject = [&](const core::drawing::DrawingDocument& document,
                                                 std::uint64_t revision,
                                                 bool dirty) -> base::Result<json::Value, OpError> {
    auto state = doc::reproject_drawing(store, drawing, document, revision, dirty);
    if (!state) return base::Err(std::move(state.error()));
    // The state leaves through `kept`, which outlives the callback; the empty value returned next
    // only satisfies the callback's result type.
    kept = std::move(state).value();
    return json::Value();
  };
  auto stepped = doc::drawing_undo_redo(store, model_id, undo, reproject);
  if (!stepped) return base::Err(std::move(stepped.error()));
  // Covers a step that succeeds without the callback having run; without this test the next line
  // would read an empty optional.
  if (!kept) return base::Err(OpError::make(ErrorCode::kInternal, "the drawing was not projected after the step"));
  return std::move(*kept);
}

void undo_redo_command(CommandCall& call, bool undo) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  const Shell* shell = &call.shell;
  frame::start_command<doc::DrawingState>(
      call, {.body = [store, model_id, undo] { return undo_redo_state(*store, model_id, undo); },
             .answer = [shell, store, model_id](doc::DrawingState& state) -> frame::Written {
               announce(*shell, *store, model_id);
               return records::serialize_drawing_state(state);
             }});
}

}  // namespace

void get_drawing(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  frame::start_command<doc::DrawingState>(
      call, {.body = [store, model_id] { return doc::get_drawing(*store, model_id); },
             .answer = [](doc::DrawingState& state) -> frame::Written { return records::serialize_drawing_state(state); }});
}

void new_drawing(CommandCall& call) {
  auto store = frame::store_of(call);
  doc::NewDrawingRequest request;
  request.source = call.args.string("source");
  request.name = call.args.optional_string("name");
  request.sheet = optional_value(call, "sheet");
  request.views = optional_value(call, "views");
  request.title_block = optional_value(call, "titleBlock");
  request.auto_dimension = call.args.boolean("autoDimension");
  request.bom_table = optional_bool(call, "bomTable");
  request.balloons = optional_bool(call, "balloons");
  // A source that names no open model is a file the drawing opens: it needs
  // its grant, checked before the core looks at the file at all (whether it
  // exists is no answer for a path the user never chose).
  const std::string_view trimmed = core::part::trim_white_space(request.source);
  // For " m1 " with m1 open, the lookup finds the model and no grant is needed. A blank source
  // also skips the check and goes on to the core. `trimmed` is a view into request.source, so it
  // must not be used once the request is moved below.
  if (!trimmed.empty() && !store->find_model(std::string(trimmed))) {
    const auto access = call.shell.states.get<files::PathAccess>();
    if (auto allowed = documents::check_path(*access, *store, trimmed); !allowed) {
      // Returning here keeps it to one reply per call, since start_command would answer as well.
      return frame::answer_error(call.reply, std::move(allowed).error());
    }
  }
  const Shell* shell = &call.shell;
  frame::start_command<doc::DrawingState>(
      call, {.body = [store, request = std::move(request)]() mutable { return doc::new_drawing(*store, std::move(request)); },
             .answer = [shell, store](doc::DrawingState& state) -> frame::Written {
               // The id is taken from the result, since the call names a source and not the
               // drawing being created.
               announce(*shell, *store, state.model_id);
               return records::serialize_drawing_state(state);
             }});
}

void apply_drawing_operations(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // As with part operations, this relies on a missing or non-array "ops" having been refused
  // earlier. The copy is then owned by the body.
  std::vector<json::Value> ops = call.args.get("ops")->as_array();
  const bool dry_run = call.args.boolean("dryRun");
  const Shell* shell = &call.shell;
  frame::start_command<doc::DrawingBatchResult>(
      call, {.body = [store, model_id, ops = std::move(ops),
                      dry_run] { return doc::apply_drawing_operations(*store, model_id, ops, dry_run); },
             .answer = [shell, store, model_id](doc::DrawingBatchResult& result) -> frame::Written {
               // The result decides, not the dryRun flag, so any batch that did not commit sends
               // no event.
               if (result.committed) announce(*shell, *store, model_id);
               return records::drawing_batch_answer(result);
             }});
}

void drawing_undo(CommandCall& call) { undo_redo_command(call, true); }
void drawing_redo(CommandCall& call) { undo_redo_command(call, false); }

void export_drawing(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::optional<std::string> path = call.args.optional_string("path");
  const std::string format_text = call.args.string("format");
  std::optional<std::string> sheet = call.args.optional_string("sheet");
  // The grant covers the path as sent; the names the core derives from it
  // (the format's extension appended, "<stem>-<k>.<ext>" per sheet) stay
  // beside it in the folder the user chose.
  if (path) {
    auto access = call.shell.states.get<shell::files::PathAccess>();
    if (auto allowed = documents::check_path(*access, *store, *path); !allowed) {
      frame::answer_error(call.reply, std::move(allowed.error()));
      return;
    }
  }
  // Parsed after the path check, so a request with both a refused path and an unknown format gets
  // the path's error. Without a path that check is skipped and the core receives the empty
  // optional.
  const std::optional<core::document::DrawingExportFormat> format = doc::parse_drawing_export_format(format_text);
  if (!format) {
    // The text is quoted back as it was sent, and the body below only ever sees a format that
    // parsed.
    frame::answer_error(call.reply, OpError::make(ErrorCode::kBadRequest, "unknown drawing format '" + format_text +
                                                                              "' (use \"pdf\", \"dxf\" or \"svg\")"));
    return;
  }
  frame::start_command<doc::DrawingExportResult>(
      call, {.body = [store, model_id, path = std::move(path), format = *format, sheet = std::move(sheet)] {
               return doc::export_drawing(*store, model_id, path, format, sheet);
             },
             .answer = [](doc::DrawingExportResult& result) -> frame::Written {
               // The result is moved into the writer, so it must not be read after this call.
               return records::serialize_export_result(std::move(result));
             }});
}

}  // namespace vantorel::shell::commands::drawings
