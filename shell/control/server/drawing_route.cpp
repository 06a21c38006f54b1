/*
 * Answers the drawing methods in two stages. run_drawing_request reads the parameters, grants an
 * export path and hands a closure to the recorded-call runner; the closure calls run_drawing_body,
 * which picks the store function by method name and shapes its result. Each successful outcome
 * pairs the JSON reply with the id of the drawing that changed, or with no id for reads, exports
 * and batches that were not committed.
 */
#include "shell/control/server/drawing_route.hpp"

#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/export/model_export.hpp"
#include "shell/control/results/control_texts.hpp"
#include "shell/control/server/operations.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace doc = core::document;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

// An error passes through unchanged and build is not called. Otherwise build gets a modifiable
// reference to the value held in read, which is this function's own copy, so a builder may move
// out of it.
template <class T, class Build>
ExecutorResult outcome(base::Result<T, OpError> read, Build build) {
  if (!read) return base::Err(std::move(read).error());
  return build(*read);
}

// The export record in the one export result form of every export method.
json::Value export_result_json(doc::DrawingExportResult exported) {
  doc::ExportResult out;
  out.path = std::move(exported.path);
  out.bytes = exported.bytes;
  out.warnings = std::move(exported.warnings);
  out.files = std::move(exported.files);
  return doc::to_json_value(out);
}

json::Value batch_json(const doc::DrawingBatchResult& result) {
  json::Value out = doc::drawing_state_value(result.state);
  json::Map& m = out.as_object();
  // The three batch fields are laid beside the state's own top-level keys, so a client reads both
  // from one object; a state key of the same name would be replaced.
  m.insert_or_assign("applied", json::Value(result.applied));
  m.insert_or_assign("committed", json::Value(result.committed));
  m.insert_or_assign("dryRun", json::Value(result.dry_run));
  return out;
}

}  // namespace

ExecutorResult run_drawing_body(doc::ModelStore& store, const std::string& method, const DrawingRequest& request) {
  const std::string& id = request.model_id;
  if (method == "undo" || method == "redo") {
    // One store call serves both directions; the flag is true for undo and false for redo.
    return outcome(doc::undo_redo_drawing(store, id, method == "undo"),
                   [&](json::Value& v) { return ControlOutcome{std::move(v), id}; });
  }
  if (method == "get_drawing") {
    return outcome(doc::get_drawing(store, id),
                   [](doc::DrawingState& s) { return ControlOutcome{doc::drawing_state_value(s), std::nullopt}; });
  }
  if (method == "new_drawing") {
    // The id comes from the new state, since the request names a source and not an existing
    // drawing.
    return outcome(doc::new_drawing(store, request.new_drawing), [](doc::DrawingState& s) {
      return ControlOutcome{doc::drawing_state_value(s), s.model_id};
    });
  }
  // The format is dereferenced in this branch, so the branch is taken only when one is set.
  if (method == "export_drawing" && request.format) {
    return outcome(doc::export_drawing(store, id, request.path, *request.format, request.sheet_id),
                   [](doc::DrawingExportResult& r) { return ControlOutcome{export_result_json(std::move(r)), std::nullopt}; });
  }
  if (method == "apply_drawing_operations") {
    return outcome(doc::apply_drawing_operations(store, id, request.ops, request.dry_run),
                   [&](doc::DrawingBatchResult& r) {
                     // A dry run reports committed as false, so no id is returned and the drawing
                     // does not count as changed.
                     return ControlOutcome{batch_json(r), r.committed ? std::optional<std::string>(id) : std::nullopt};
                   });
  }
  return base::Err(OpError::make(ErrorCode::kInternal, "not a drawing method: " + method));
}

Reply run_drawing_request(const std::shared_ptr<const ControlContext>& context, const std::string& method,
                          const json::Value& params, const std::optional<std::string>& client_label) {
  auto read = read_drawing_request(method, params);
  if (!read) return base::Err(std::move(read).error());
  // Granted for this run only, as every path an AI client writes.
  if (read->path && context->paths) context->paths->grant(*read->path, false);
  RecordedCall call;
  call.tool = method;
  // Without a string modelId, as for new_drawing, the call's model_id keeps its default.
  if (const json::Value* id = params.find("modelId"); id != nullptr && id->is_string()) call.model_id = id->as_string();
  call.params = params;
  call.recorded = is_editing_method(method);
  call.client_label = client_label;
  call.change = ChangeKind::kDrawing;
  // The closure owns its context, method and request instead of referring to the parameters of
  // this function, so it stays valid if it runs after the function has returned.
  return run_recorded_call(context, call, [context, method, request = std::move(*read)] {
    return run_drawing_body(context->store(), method, request);
  });
}

}  // namespace vantorel::shell::control
