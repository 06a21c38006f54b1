/*
 * Turns each tool call into a single request to the desktop and words the reply as text for the
 * caller. Tools that take arguments read them first and return before anything is sent if they do
 * not fit; a failed reply becomes an error result, except for an open that is still running.
 * Successful replies are cut down by the summary helpers, and a sentence on the next step goes in
 * front of the JSON where there is one to give. Nothing is remembered here between calls: a
 * running operation is found again by the id the caller passes to operation_status.
 */
#include "apps/mcp/tools/session/session_tools.hpp"

#include <algorithm>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/tools/answer/model_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Added to the status only when uiReady is exactly false; a missing or non-boolean uiReady shows
// as null and gets no note.
constexpr std::string_view kNotReadyNote =
    "The Vantorel window is not ready yet; UI tools (open_step_file, render_views, set_view, ...) fail with "
    "ui_unavailable until it is. Wait a few seconds.";
constexpr std::string_view kBusyNote =
    "These changes are still running; they commit or fail on their own. Do not resend them: operation_status waits "
    "for one and reports the outcome.";

constexpr std::string_view kUnsavedNote =
    "These open models have changes that are in no file yet. Do not call the work kept until each "
    "is saved (save_part, with the user's consent for their own models); closing Vantorel asks the "
    "user about them.";

// Reads the arguments into T, or gives a refusal with the common prefix in front of the reader's
// error. A refusal travels as the error side of CallOutcome, unlike a desktop failure, which is a
// normal outcome holding an error result, so callers must return it through base::Err.
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// Keeps the key in the answer when the reply lacks it: an absent appVersion is shown as null
// instead of vanishing from the status.
json::Value copy_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

std::string string_or(const json::Value* value, std::string_view fallback) {
  return value != nullptr && value->is_string() ? value->as_string() : std::string(fallback);
}

// Spelled out as ASCII ranges so that the result does not depend on the locale and bytes of
// multi-byte characters end an id whatever the sign of char.
bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Picks the advice that follows an opened model. Only "imported" and "part" have their own; an
// assembly, an unknown kind, or a missing or non-string one gets the general last line.
std::string kind_note(const json::Value* kind) {
  if (kind != nullptr && kind->is_string() && kind->as_string() == "imported") {
    return "Call render_views to look at it. To change its geometry, call convert_to_part (then recognize_features "
           "and apply_operations on the new part).";
  }
  if (kind != nullptr && kind->is_string() && kind->as_string() == "part") {
    return "It is an editable parametric part: call get_part for its parameters and features, and render_views to "
           "look at it.";
  }
  return "Call render_views to look at it.";
}

// The id is cut out of the desktop's message so that the caller can paste it into the next call.
// If none is found the text says "?", and the full message is still included.
std::string still_opening_text(const std::string& message) {
  const std::string id = operation_id_in_message(message);
  return "The file is still opening in Vantorel (a large part replays every feature and can take many minutes); it "
         "is NOT cancelled and nothing needs to be resent. Operation id: " +
         id + ". " + message + "\nCall operation_status with operation_id \"" + id +
         "\" and wait_seconds (up to 120) and repeat until it says Opened (it then reports the model id); pass "
         "cancel: true to stop it. vantorel_status lists it under busy with the current stage.";
}

// Builds the request so that absent, empty and neutral arguments leave no key behind; with nothing
// useful given, the params are an empty object. An operation id wins over a request id, and an
// empty operation id counts as not given, so the request id is then used.
json::Value operation_status_params(const OperationStatusArgs& args) {
  json::Map params;
  if (args.operation_id && !args.operation_id->empty()) {
    params.insert_or_assign("operationId", *args.operation_id);
  } else if (args.request_id && !args.request_id->empty()) {
    params.insert_or_assign("requestId", *args.request_id);
  }
  // The wait is forced into 0 to 120 seconds: 500 is sent as 120, while -3 becomes 0 and is then
  // left out, as is a plain 0.
  const double wait = std::clamp(args.wait_seconds.value_or(0.0), 0.0, kMaxOperationWaitSeconds);
  if (wait > 0.0) params.insert_or_assign("wait", json::Value(wait));
  if (args.cancel.value_or(false)) params.insert_or_assign("cancel", true);
  return json::Value(std::move(params));
}

// Puts a sentence for the status in front of the reply. Statuses are matched exactly, so "Running"
// or an unknown word returns the JSON alone, as does a reply without a string status, such as a
// list of operations. cancel_asked only changes the wording for a change that is still running,
// since the other statuses already tell how it ended.
std::string operation_outcome_text(const json::Value& reply, bool cancel_asked) {
  const std::string whole = result_json_text(rounded_json_copy(reply));
  const json::Value* status = reply_member(reply, "status");
  if (status == nullptr || !status->is_string()) return whole;
  const std::string& s = status->as_string();
  const json::Value* tool = reply_member(reply, "tool");
  // An open is told apart from a change to a model by the tool name in the reply. The branches
  // that test it must come before the general ones for the same status, or a finished open would
  // be reported as a commit with a revision.
  const bool open = tool != nullptr && tool->is_string() && tool->as_string() == "open_file";
  if (s == "running") {
    return std::string("Still running") +
           (cancel_asked ? " (cancel requested: it stops before committing if it has not committed yet)" : "") +
           ". Call operation_status again (wait_seconds up to 120); do not resend the change.\n" + whole;
  }
  if (s == "committed" && open) {
    const json::Value* model = reply_member(reply, "model");
    // A finished open shows the same model summary a direct open would have given, not the
    // operation record. Without a model in the reply the whole record is shown instead, so the
    // answer still has its JSON.
    const std::string shown = model != nullptr ? result_json_text(summarize_model(*model, kModelInfoBodies)) : whole;
    return "Opened: the file is now model " + string_or(reply_member(reply, "modelId"), "?") +
           " in the user's Vantorel window. Call render_views to look at it.\n" + shown;
  }
  if (s == "committed") {
    // The revision is written as JSON text, so the number 7 appears as 7 but the string r7 keeps
    // its quotes; a missing one appears as "?".
    const json::Value* revision = reply_member(reply, "revision");
    return "Committed (revision " + (revision != nullptr ? json::to_text(*revision) : std::string("?")) +
           "). Read the model (get_part / get_assembly / get_drawing) for the result.\n" + whole;
  }
  if (s == "cancelled" && open) {
    return "The open was cancelled; no model was opened (open_step_file starts it again).\n" + whole;
  }
  if (s == "cancelled") return "Cancelled before it committed; nothing was changed.\n" + whole;
  if (s == "no_change") return "Finished without changing the model (dry run or nothing to do).\n" + whole;
  if (s == "failed") return "Failed; nothing was changed. Fix the cause and send the change again.\n" + whole;
  return whole;
}

}  // namespace

std::string operation_id_in_message(std::string_view message) {
  // The trailing space is part of the marker, so the tool name in "apply_operations (operation
  // op3)" is not taken for it: there the word goes on with an s.
  constexpr std::string_view kMarker = "operation ";
  const std::size_t at = message.find(kMarker);
  if (at == std::string_view::npos) return "?";
  std::string_view rest = message.substr(at + kMarker.size());
  // Counts id characters from just after the marker. "op7, 52 s" gives 3 and so "op7"; a second
  // space or a non-ASCII letter right there gives 0, which is answered as "?".
  std::size_t n = 0;
  while (n < rest.size() && is_id_char(rest[n])) ++n;
  return n == 0 ? std::string("?") : std::string(rest.substr(0, n));
}

// Takes no arguments, so whatever the caller sends is ignored instead of refused. "running" is
// true by the fact that a reply came: any failure has returned an error result before the status
// is built.
asio::awaitable<CallOutcome> vantorel_status_tool(ToolContext context, json::Value) {
  json::Value params(json::Map{});
  control::ReplyOutcome reply = co_await context.control->call("status", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  const json::Value& r = reply.value();
  const json::Value* models = reply_member(r, "models");
  std::vector<json::Value> entries;
  // A models value that is missing or not an array leaves the list empty, which gives a count of 0
  // and an empty list.
  if (models != nullptr && models->is_array()) entries = list_model_summaries(models->as_array());
  const json::Value* ui = reply_member(r, "uiReady");
  // The count is taken from entries here, before the list is moved out of it further down; the
  // order of the two matters.
  json::Map status{{"running", true},
                   {"appVersion", copy_or_null(r, "appVersion")},
                   {"kernel", copy_or_null(r, "kernel")},
                   {"uiReady", ui != nullptr && ui->is_bool() ? *ui : json::Value(nullptr)},
                   {"mcpServerVersion", std::string(control::kServerVersion)},
                   {"openModelCount", static_cast<std::uint64_t>(entries.size())}};
  const json::Value* busy = reply_member(r, "busy");
  // An empty or malformed busy list is left out altogether, so the key's presence means that
  // something is running.
  if (busy != nullptr && busy->is_array() && !busy->as_array().empty()) {
    status.insert_or_assign("busy", *busy);
    status.insert_or_assign("busyNote", std::string(kBusyNote));
  }
  if (ui != nullptr && ui->is_bool() && !ui->as_bool()) status.insert_or_assign("note", std::string(kNotReadyNote));
  const json::Value* unsaved = reply_member(r, "unsavedModels");
  // Unlike busy, an empty list is passed on here, because it tells the caller that nothing is
  // unsaved. Only the note depends on the list having entries.
  if (unsaved != nullptr && unsaved->is_array()) {
    status.insert_or_assign("unsavedModels", *unsaved);
    if (!unsaved->as_array().empty())
      status.insert_or_assign("unsavedNote", std::string(kUnsavedNote));
  }
  status.insert_or_assign("models", json::Value::Array(std::make_move_iterator(entries.begin()),
                                                       std::make_move_iterator(entries.end())));
  co_return CallOutcome(control::ToolResult::text(result_json_text(json::Value(std::move(status)))));
}

// Opens a file and words one of four outcomes: newly opened, already open, already open but
// changed on disk, or still opening. The first three end with the model summary.
asio::awaitable<CallOutcome> open_step_file_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<OpenStepFileArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto path = normalize_path_arg(args->path);
  // A bad path is reported as an error result, not as a refusal, and still returns before the
  // desktop is asked.
  if (!path) co_return CallOutcome(control::tool_error_result(path.error(), false));
  json::Map params{{"path", std::move(path).value()}};
  // The same id can later be given to operation_status as request_id, which helps a caller that
  // never learned the operation id.
  if (args->request_id && !args->request_id->empty()) params.insert_or_assign("requestId", *args->request_id);
  control::ReplyOutcome reply = co_await context.control->call("open_file", json::Value(std::move(params)));
  if (!reply) {
    const control::ControlClientError& e = reply.error();
    // The open goes on in the desktop after this reply, so it is answered as a success with
    // directions. As an error it would invite the caller to send the file again.
    if (e.kind == control::ErrorKind::kRemote && e.remote.code == "still_running") {
      co_return CallOutcome(control::ToolResult::text(still_opening_text(e.remote.message)));
    }
    co_return CallOutcome(control::tool_error_result(e, false));
  }
  const json::Value summary = summarize_model(reply.value(), kModelInfoBodies);
  // The flags about how the file was opened are read from the raw reply, while the name and id
  // come from the summary, so the sentence agrees with the JSON below it.
  const json::Value* held = reply_member(reply.value(), "alreadyOpen");
  const std::string name = string_or(reply_member(summary, "name"), "model");
  const std::string id = string_or(reply_member(summary, "modelId"), "?");
  // A file the user has open is that model: edits and saves go to it, and no second copy is made.
  const json::Value* changed = reply_member(reply.value(), "fileChanged");
  const json::Value* replaced = reply_member(reply.value(), "replacedModelId");
  std::string text;
  // Needs both flags and must be tested first, since the next branch looks at alreadyOpen alone
  // and would hide the change on disk. Anything but a boolean true counts as false.
  if (held != nullptr && held->is_bool() && held->as_bool() && changed != nullptr &&
      changed->is_bool() && changed->as_bool()) {
    // The user's changes stay; the file another program wrote is not read over them.
    text = "\"" + name + "\" is already open as model " + id +
           " with unsaved changes of the user's, but the file changed on disk since that model was "
           "opened or saved "
           "(another program wrote it): the model still shows the earlier file, and saving it back "
           "to that path is "
           "refused. Save it under another name, or ask the user to close it, to work on the file "
           "as it is now. " +
           kind_note(reply_member(summary, "kind")) + "\n";
  } else if (held != nullptr && held->is_bool() && held->as_bool()) {
    text = "\"" + name + "\" is already open as model " + id +
           " (no second copy was opened; work on that model, whose unsaved changes, if any, are "
           "the user's). " +
           kind_note(reply_member(summary, "kind")) + "\n";
  } else {
    text = "Opened \"" + name + "\" as model " + id +
           "; it is now shown in the user's Vantorel window. ";
    // Names the closed model because its id may still be in the caller's hands from an earlier
    // answer.
    if (replaced != nullptr && replaced->is_string())
      text +=
          "The file had changed on disk since it was opened, so it was read again; the earlier "
          "model " +
          replaced->as_string() + " (which had no unsaved changes) was closed. ";
    text += kind_note(reply_member(summary, "kind")) + "\n";
  }
  // Appends the JSON to the sentence already in text, so text has to end with its line break by
  // now.
  write_result_json(summary, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> operation_status_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<OperationStatusArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  control::ReplyOutcome reply = co_await context.control->call("operation_status", operation_status_params(*args));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  // The cancel argument is used twice: in the request, where it asks for the stop, and here, where
  // it only shapes the wording.
  co_return CallOutcome(control::ToolResult::text(operation_outcome_text(reply.value(), args->cancel.value_or(false))));
}

asio::awaitable<CallOutcome> get_model_info_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ModelIdArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Value params(json::Map{{"modelId", args->model_id}});
  control::ReplyOutcome reply = co_await context.control->call("get_model", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  json::Value summary = summarize_model(reply.value(), kModelInfoBodies);
  // The running changes are shown as the desktop sent them, unrounded.
  const json::Value* busy = reply_member(reply.value(), "busy");
  // The summary rounds its numbers, so busy is copied from the raw reply over whatever the summary
  // holds under that key. The object check guards as_object.
  if (busy != nullptr && summary.is_object()) summary.as_object().insert_or_assign("busy", *busy);
  co_return CallOutcome(control::ToolResult::text(result_json_text(summary)));
}

}  // namespace vantorel::apps::mcp::tools
