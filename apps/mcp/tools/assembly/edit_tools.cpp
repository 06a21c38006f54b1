/*
 * Turns three assembly tool calls into desktop requests and turns the replies into text for the
 * client. A handler reads its arguments into a struct, sends a single request through
 * context.control, and condenses the "document" and "report" of the reply with
 * summarize_assembly_result. Arguments that cannot be read come back as an ArgumentRefusal, while
 * a failed local check or a failed request comes back as an error ToolResult. Nothing is kept here
 * between calls.
 */
#include "apps/mcp/tools/assembly/edit_tools.hpp"

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/assembly_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/assembly/assembly_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Puts kArgumentRefusalPrefix before the reader's own reason, so a repeated field reads "failed to
// deserialize parameters: duplicate field `model_id`".
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// Returns a copy that does not depend on the lifetime of `reply`. A missing member becomes JSON
// null, so callers can pass the result straight on without testing for presence.
json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

// An empty note is passed as nullopt, not as an empty view. The view points into the local `note`,
// which lives until the call has returned.
control::ToolResult failed_edit(const control::ControlClientError& error, const std::string& model_id, bool dry_run) {
  const std::string note = assembly_rollback_note(error, model_id, dry_run);
  return control::tool_error_result(error, true,
                                    note.empty() ? std::nullopt : std::optional<std::string_view>(note));
}

// `count` is the number of operations that were sent, not a figure from the reply. The dry_run
// test comes first, so a dry run never reads "committed" and always says that nothing was
// committed.
std::string edit_answer(const json::Value& reply, const std::string& model_id, std::size_t count, bool dry_run) {
  const json::Value document = member_or_null(reply, "document");
  const json::Value report = member_or_null(reply, "report");
  const std::string n = std::to_string(count);
  std::string text;
  if (dry_run) {
    text = "Dry run OK: " + n +
           " operation(s) validated and the assembly solves. NOTHING was committed; call again without dry_run to "
           "apply. Would-be result:";
  } else {
    // Only an explicit boolean false means nothing changed. A reply without "committed", even a
    // bare 7, is told as applied, with "?" standing in for the revision.
    const json::Value* committed = reply_member(reply, "committed");
    if (committed != nullptr && committed->is_bool() && !committed->as_bool()) {
      text = "Applied " + n + " operation(s) on assembly " + model_id + ": nothing changed.";
    } else {
      text = "Applied " + n + " operation(s) on assembly " + model_id + ": now at revision " +
             revision_text(report_revision(&report)) + " (one undo step).";
    }
  }
  // `solve` and `message` point into the local `report`, so it has to stay alive and unmoved until
  // the solver line is written.
  const json::Value* solve = reply_member(report, "solve");
  const json::Value* message = solve != nullptr ? reply_member(*solve, "message") : nullptr;
  if (message != nullptr && message->is_string()) text += "\nSolver: " + message->as_string();
  text += "\n";
  write_result_json(summarize_assembly_result(document, report), 0, text);
  text +=
      "\nNext: check solve.status / dof and every mate's status, then render_views to look at the assembly; "
      "check_interference and assembly_bom verify it.";
  return text;
}

}  // namespace

// Context and arguments are taken by value so that they live in the coroutine frame across the
// co_await; references could dangle once the caller moves on.
asio::awaitable<CallOutcome> apply_assembly_operations_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ApplyAssemblyArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const bool dry_run = args->dry_run.value_or(false);
  // The check runs before any request, so an empty batch fails here and nothing reaches the
  // desktop. It consumes args->operations, but model_id stays usable for the error note.
  auto list = check_assembly_operations(std::move(args->operations));
  if (!list) co_return CallOutcome(failed_edit(bad_request(list.error()), args->model_id, dry_run));
  // Must be read before the list is moved into `params` below.
  const std::size_t count = list->size();
  json::Map params{{"modelId", args->model_id}, {"ops", std::move(list).value()}, {"strict", true}};
  // Optional keys are added only when set, so a plain edit sends just modelId, ops and strict.
  if (dry_run) params.insert_or_assign("dryRun", true);
  if (args->request_id) params.insert_or_assign("requestId", *args->request_id);
  control::ReplyOutcome reply =
      co_await context.control->call("apply_assembly_operations", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(failed_edit(reply.error(), args->model_id, dry_run));
  co_return CallOutcome(control::ToolResult::text(edit_answer(reply.value(), args->model_id, count, dry_run)));
}

asio::awaitable<CallOutcome> new_assembly_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<NewAssemblyArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Map params;
  if (args->name) {
    // `name` is a view into args->name, hence the copy into a std::string. A blank name such as "
    // " is left out of the request altogether, the same as no name.
    const std::string_view name = control::trim_unicode(*args->name);
    if (!name.empty()) params.insert_or_assign("name", std::string(name));
  }
  control::ReplyOutcome reply = co_await context.control->call("new_assembly", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  const json::Value* id = reply_member(reply.value(), "modelId");
  // The desktop has already reported success here, so a missing or non-string id is shown as "?"
  // and not turned into an error.
  const std::string model_id = id != nullptr && id->is_string() ? id->as_string() : std::string("?");
  json::Value summary =
      summarize_assembly_result(member_or_null(reply.value(), "document"), member_or_null(reply.value(), "report"));
  if (summary.is_object()) summary.as_object().insert_or_assign("modelId", model_id);
  std::string text = "Created assembly " + model_id +
                     "; it is open in the user's Vantorel window. Next: add components and mates with "
                     "apply_assembly_operations (model_id \"" +
                     model_id + "\").\n";
  write_result_json(summary, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> get_assembly_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ModelIdArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Value params(json::Map{{"modelId", args->model_id}});
  control::ReplyOutcome reply = co_await context.control->call("get_assembly", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value document = member_or_null(reply.value(), "document");
  // The summary has to be made before `document` is moved into it a few lines down.
  json::Value summary = summarize_assembly_result(document, member_or_null(reply.value(), "report"));
  if (summary.is_object()) {
    summary.as_object().insert_or_assign("modelId", args->model_id);
    summary.as_object().insert_or_assign("document", std::move(document));
  }
  // Unlike the two editing tools, the answer is pure JSON with no sentence around it.
  co_return CallOutcome(control::ToolResult::text(result_json_text(summary)));
}

}  // namespace vantorel::apps::mcp::tools
