#include "apps/mcp/tools/modeling/history_tools.hpp"

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/assembly_summary.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/arguments.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "apps/mcp/tools/modeling/change_report.hpp"

// g++ 12 reports a mismatched delete when a coroutine of this file awaits
// another one it can inline (asio's frame allocator pairs its own new and
// delete; the compiler loses the pairing): a known false positive.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace vantorel::apps::mcp::tools {

namespace json = base::json;
using control::ErrorKind;

namespace {

constexpr std::string_view kAssemblyMark = "is an assembly";

bool names_an_assembly(const control::ControlClientError& e) {
  return e.kind == ErrorKind::kRemote && e.remote.message.find(kAssemblyMark) != std::string::npos;
}

json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

asio::awaitable<CallOutcome> step_history(ToolContext context, json::Value arguments, std::string method,
                                          std::string label) {
  auto args = read_arguments<ModelIdArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Value params(json::Map{{"modelId", args->model_id}});
  control::ToolResult result =
      co_await command_and_report(context, args->model_id, std::move(params), std::move(method), std::move(label));
  co_return CallOutcome(std::move(result));
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = control::trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The model is an assembly: the command goes unchanged and the answer is
// the assembly's text.
asio::awaitable<control::ToolResult> assembly_command(ToolContext context, std::string model_id, json::Value params,
                                                      std::string method, std::string label) {
  control::ReplyOutcome reply = co_await context.control->call(std::move(method), std::move(params));
  if (!reply) co_return control::tool_error_result(reply.error(), true);
  co_return control::ToolResult::text(format_regen_result(model_id, label, reply.value()));
}

asio::awaitable<control::ToolResult> rebuild_drawing(ToolContext context, std::string model_id) {
  json::Value params(json::Map{{"modelId", model_id}});
  control::ReplyOutcome drawing = co_await context.control->call("get_drawing", std::move(params));
  if (!drawing) co_return control::tool_error_result(drawing.error(), true);
  const std::uint64_t revision = reply_count(reply_member(drawing.value(), "revision")).value_or(0);
  co_return control::ToolResult::text("Re-projected drawing " + model_id + " from its source (revision " +
                                      std::to_string(revision) +
                                      "). Call get_drawing for edge ids and dimension values.");
}

asio::awaitable<control::ToolResult> rebuild_assembly(ToolContext context, std::string model_id,
                                                      std::optional<std::string> request_id) {
  json::Value params = with_request_id(
      json::Map{{"modelId", model_id}, {"ops", json::Value::Array{json::Map{{"op", "rebuild"}}}}, {"strict", false}},
      request_id);
  control::ReplyOutcome rebuilt = co_await context.control->call("apply_assembly_operations", std::move(params));
  if (!rebuilt) co_return control::tool_error_result(rebuilt.error(), true);
  co_return control::ToolResult::text(
      format_regen_result(model_id, "Rebuilt (components reloaded, mates re-solved)", rebuilt.value()));
}

// The application refused the command itself: the part kept its revision.
// Every other failure takes the change note.
std::string command_error_note(const control::ControlClientError& e, const std::string& model_id,
                               std::optional<std::uint64_t> revision_before) {
  if (e.kind == ErrorKind::kRemote && e.remote.code != "busy" && e.remote.code != "still_running") {
    return "Nothing was changed (part " + model_id + " is still at revision " + revision_text(revision_before) + ").";
  }
  return change_error_note(e, model_id, std::nullopt, false);
}

}  // namespace

json::Value with_request_id(json::Value params, const std::optional<std::string>& request_id) {
  if (request_id && params.is_object()) params.as_object().insert_or_assign("requestId", *request_id);
  return params;
}

asio::awaitable<control::ToolResult> command_and_report(ToolContext context, std::string model_id, json::Value params,
                                                        std::string method, std::string label) {
  control::ReplyOutcome before = co_await fetch_part_document(context, model_id);
  if (!before && names_an_assembly(before.error())) {
    control::ToolResult result = co_await assembly_command(std::move(context), std::move(model_id), std::move(params),
                                                           std::move(method), std::move(label));
    co_return result;
  }
  if (!before) co_return control::tool_error_result(before.error(), true);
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

asio::awaitable<CallOutcome> undo_tool(ToolContext context, json::Value arguments) {
  return step_history(std::move(context), std::move(arguments), "undo", "Undid the last change");
}

asio::awaitable<CallOutcome> redo_tool(ToolContext context, json::Value arguments) {
  return step_history(std::move(context), std::move(arguments), "redo", "Redid the last undone change");
}

asio::awaitable<CallOutcome> rebuild_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<RebuildArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  const std::string model_id(control::trim_unicode(args->model_id));
  const std::optional<std::string> request_id = trimmed_or_none(args->request_id);
  const bool force = args->force.value_or(false);

  json::Value probe(json::Map{{"modelId", model_id}});
  control::ReplyOutcome model = co_await context.control->call("get_model", std::move(probe));
  if (!model) co_return CallOutcome(control::tool_error_result(model.error(), true));
  const json::Value* kind_value = reply_member(model.value(), "kind");
  const std::string kind = kind_value != nullptr && kind_value->is_string() ? kind_value->as_string() : "part";

  if (kind == "drawing" || kind == "assembly") {
    if (kind == "drawing") {
      control::ToolResult result = co_await rebuild_drawing(context, model_id);
      co_return CallOutcome(std::move(result));
    }
    control::ToolResult result = co_await rebuild_assembly(context, model_id, request_id);
    co_return CallOutcome(std::move(result));
  }
  if (kind == "imported") {
    co_return CallOutcome(control::tool_error_result(
        bad_request("model " + model_id +
                    " is an imported STEP model and has no features to rebuild; close and reopen the file to reload "
                    "it, or convert_to_part to edit it"),
        true));
  }
  json::Value params = with_request_id(json::Map{{"modelId", model_id}, {"force", force}}, request_id);
  std::string label = force ? "Force-rebuilt (every step re-run, linked files re-read)" : "Rebuilt";
  control::ToolResult result =
      co_await command_and_report(context, model_id, std::move(params), "rebuild_part", std::move(label));
  co_return CallOutcome(std::move(result));
}

}  // namespace vantorel::apps::mcp::tools
