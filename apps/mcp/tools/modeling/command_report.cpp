/*
 * Runs one changing command on a part and turns the outcome into the tool's answer. The document
 * is fetched first, so that the report from before the command supplies both the revision quoted
 * in a refusal and the baseline for the change summary. When that read fails because the model is
 * an assembly, the same method and params go to the assembly path; other read failures end the
 * call before the command is sent.
 */
#include "apps/mcp/tools/modeling/history_tools.hpp"

#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "apps/mcp/tools/modeling/change_report.hpp"
#include "apps/mcp/tools/modeling/model_commands.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;
using control::ErrorKind;

namespace {

// The assembly case is recognised by this wording alone, as in "model m1 is an assembly"; with
// other wording the failed read is answered as a plain error.
constexpr std::string_view kAssemblyMark = "is an assembly";

bool names_an_assembly(const control::ControlClientError& e) {
  return e.kind == ErrorKind::kRemote && e.remote.message.find(kAssemblyMark) != std::string::npos;
}

json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

// The application refused the command itself: the part kept its revision.
// Every other failure takes the change note.
std::string command_error_note(const control::ControlClientError& e, const std::string& model_id,
                               std::optional<std::uint64_t> revision_before) {
  // busy and still_running also arrive as remote errors, but they get the change note instead of a
  // promise that nothing changed. An unknown earlier revision is shown as "?".
  if (e.kind == ErrorKind::kRemote && e.remote.code != "busy" && e.remote.code != "still_running") {
    return "Nothing was changed (part " + model_id + " is still at revision " + revision_text(revision_before) + ").";
  }
  return change_error_note(e, model_id, std::nullopt, false);
}

}  // namespace

asio::awaitable<control::ToolResult> command_and_report(ToolContext context, std::string model_id, json::Value params,
                                                        std::string method, std::string label) {
  control::ReplyOutcome before = co_await fetch_part_document(context, model_id);
  if (!before && names_an_assembly(before.error())) {
    // The arguments are moved away here, so this branch has to return without touching them again.
    control::ToolResult result = co_await assembly_command(std::move(context), std::move(model_id), std::move(params),
                                                           std::move(method), std::move(label));
    co_return result;
  }
  if (!before) co_return control::tool_error_result(before.error(), true);
  // previous is used again after the second await, so before must stay alive and unmodified until
  // the summary is formatted.
  const json::Value* previous = reply_member(before.value(), "report");
  const std::optional<std::uint64_t> revision_before = report_revision(previous);

  control::ReplyOutcome reply = co_await context.control->call(method, std::move(params));
  if (!reply) {
    const control::ControlClientError& e = reply.error();
    co_return control::tool_error_result(e, true, command_error_note(e, model_id, revision_before));
  }
  const json::Value report = member_or_null(reply.value(), "report");
  const json::Value summary = format_part_summary(member_or_null(reply.value(), "document"), report, previous);
  std::string text = label + " on part " + model_id + ": now at revision " + revision_text(report_revision(&report)) + ".\n";
  write_result_json(summary, 0, text);
  text += "\nCall render_views to see the restored state.";
  co_return control::ToolResult::text(std::move(text));
}

}  // namespace vantorel::apps::mcp::tools
