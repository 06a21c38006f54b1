#include "shell/commands/documents/document_commands.hpp"

#include <string>
#include <utility>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/operation/registry.hpp"
#include "core/operation/scope.hpp"
#include "shell/commands/documents/path_checks.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/saved_file.hpp"
#include "shell/commands/writers/model_summary.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands::documents {

namespace json = base::json;
namespace doc = core::document;
namespace op = core::operation;
using op::ErrorCode;
using op::OpError;

namespace {

// The operation's scope on the blocking thread, left again however the
// open ends, so the thread's previous cancel token comes back.
class OpenScope {
 public:
  explicit OpenScope(const std::shared_ptr<op::OperationState>& state) : previous_(op::push_current_operation(state)) {}
  ~OpenScope() { op::leave_operation_scope(std::move(previous_)); }
  OpenScope(const OpenScope&) = delete;
  OpenScope& operator=(const OpenScope&) = delete;

 private:
  op::PreviousToken previous_;
};

// What the finished operation records: {modelId, name, sourcePath, units,
// warnings, loadMs, revision?, sourceModelId?, originPath?}.
json::Value model_state_value(const core::regen::ModelInfo& info) {
  json::Map state;
  state.insert_or_assign("modelId", json::Value(info.model_id));
  state.insert_or_assign("name", json::Value(info.name));
  state.insert_or_assign("sourcePath", json::Value(info.source_path));
  state.insert_or_assign("units", json::Value(info.units));
  std::vector<json::Value> warnings;
  for (const auto& w : info.warnings) warnings.emplace_back(w);
  state.insert_or_assign("warnings", json::Value(std::move(warnings)));
  state.insert_or_assign("loadMs", json::Value(info.load_ms));
  if (info.revision) state.insert_or_assign("revision", json::Value(*info.revision));
  if (info.source_model_id) state.insert_or_assign("sourceModelId", json::Value(*info.source_model_id));
  if (info.origin_path) state.insert_or_assign("originPath", json::Value(*info.origin_path));
  return json::Value(std::move(state));
}

frame::Outcome<core::regen::ModelInfo> run_open(doc::ModelStore& store, op::OperationGuard& guard,
                                                 const std::string& path) {
  const auto& state = guard.operation();
  auto opened = [&] {
    OpenScope scope(state);
    op::set_operation_stage("reading the file");
    return doc::open_file(store, path, kOpenMeshTolerance);
  }();
  if (!opened) {
    const OpError& e = opened.error();
    if (e.code == ErrorCode::kCancelled) {
      guard.finish(op::CancelledOutcome{e.message});
    } else {
      guard.finish(op::Failed{e.message});
    }
    return base::Err(opened.error());
  }
  // A cancel that came after the open's last checkpoint still takes the
  // new model back; a model that was open before stays.
  if (!opened->already_open && state->snapshot().cancel_requested) {
    (void)store.close_model(opened->model_id);
    OpError cancelled = op::cancelled_before_commit_error();
    guard.finish(op::CancelledOutcome{cancelled.message});
    return base::Err(std::move(cancelled));
  }
  state->set_model_id(opened->model_id);
  guard.finish(op::Committed{model_state_value(*opened), opened->revision});
  return opened;
}

std::shared_ptr<files::PathAccess> access_of(const CommandCall& call) {
  return call.shell.states.get<files::PathAccess>();
}

}  // namespace

void open_file(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string path = call.args.string("path");
  if (auto checked = check_path(*access_of(call), *store, path); !checked) {
    return frame::answer_error(call.reply, std::move(checked).error());
  }
  auto started = store->registry()->start("open_file", std::nullopt, std::nullopt);
  auto* guard_value = std::get_if<op::OperationGuard>(&started);
  if (guard_value == nullptr) {
    return frame::answer_error(call.reply, OpError::make(ErrorCode::kInternal, "cannot start the open operation"));
  }
  // Shared only to ride in a copyable closure; the body is its one user. A
  // body that never runs releases it unfinished: "stopped unexpectedly".
  auto guard = std::make_shared<op::OperationGuard>(std::move(*guard_value));
  frame::start_command<core::regen::ModelInfo>(
      call, {.body = [store, guard, path] { return run_open(*store, *guard, path); },
             .answer = [](core::regen::ModelInfo& info) -> frame::Written {
               return writers::model_summary_text(info);
             }});
}

void new_part(CommandCall& call) {
  auto store = frame::store_of(call);
  std::optional<std::string> name = call.args.optional_string("name");
  std::optional<json::Value> document;
  if (const json::Value* d = call.args.get("document")) document = *d;
  const Shell* shell = &call.shell;
  frame::start_command<doc::PartSnapshot>(
      call, {.body = [store, name, document = std::move(document)] { return doc::new_part(*store, name, document); },
             .answer = [shell, store](doc::PartSnapshot& made) -> frame::Written {
               const std::string& id = made.report.model_id;
               frame::announce_model_change(*shell, *store, id);
               std::string out = "{";
               writers::append_member(out, "modelId", json::to_text(json::Value(id)));
               writers::append_member(out, "document", writers::part_document_text(made.document));
               writers::append_member(out, "report", writers::regen_report_text(made.report));
               out.push_back('}');
               return out;
             }});
}

void save_part(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::optional<std::string> path = call.args.optional_string("path");
  // The user's answer to the question a refused save over a file another
  // program changed asks: write over it.
  const bool overwrite = call.args.boolean("overwrite");
  if (path) {
    if (auto checked = check_path(*access_of(call), *store, *path); !checked) {
      return frame::answer_error(call.reply, std::move(checked).error());
    }
  }
  // A save under another name renames the model without a step of history, so the window's redo survives a
  // Save As; the window learns the new name and revision from the change, sent before the answer. A drawing's
  // window reads its drawing again after every save of its own.
  const Shell* shell = &call.shell;
  frame::start_command<doc::NamedSave>(
      call, {.body =
                 [store, model_id, path, overwrite] {
                   return doc::save_taking_file_name(*store, model_id, path, overwrite);
                 },
             .answer = [shell, store, model_id,
                        access = access_of(call)](doc::NamedSave& saved) -> frame::Written {
               // The user saved this file in the window (a Save to the model's own file passes
               // the path check without a grant): it opens from the recent files in later runs.
               if (access) access->grant(saved.saved.path, true);
               if (saved.took_name && !store->find_drawing(model_id)) {
                 frame::announce_model_change(*shell, *store, model_id);
               }
               return records::serialize_saved_file(std::move(saved.saved));
             }});
}

}  // namespace vantorel::shell::commands::documents
