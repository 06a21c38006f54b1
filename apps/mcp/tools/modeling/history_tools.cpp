/*
 * Implements undo, redo and rebuild as thin layers over the shared command-and-report routine.
 * Undo and redo differ only in method name and label and send the model id as given. Rebuild trims
 * its ids, asks for the model's kind and then picks a route: drawings and assemblies have their
 * own rebuild calls, imported models are refused, and the rest is treated as a part. Arguments
 * that can't be read are refused before any request is sent.
 */
#include "apps/mcp/tools/modeling/history_tools.hpp"

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/model_commands.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;
using control::ErrorKind;

namespace {

// method and label are taken by value because they must outlive the awaits inside. The id is not
// trimmed here, so " m1 " is sent and shown with its spaces.
asio::awaitable<CallOutcome> step_history(ToolContext context, json::Value arguments, std::string method,
                                          std::string label) {
  auto args = read_arguments<ModelIdArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Value params(json::Map{{"modelId", args->model_id}});
  control::ToolResult result =
      co_await command_and_report(context, args->model_id, std::move(params), std::move(method), std::move(label));
  co_return CallOutcome(std::move(result));
}

// Blank text becomes none, so a request id of "   " adds no "requestId" to the params.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = control::trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

// Not a coroutine itself: it hands back the awaitable of step_history, whose by-value parameters
// own the moved arguments and the strings made from the literals.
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
  // The kind decides which command fits, so this read comes first, and its failure ends the call
  // before anything is changed.
  control::ReplyOutcome model = co_await context.control->call("get_model", std::move(probe));
  if (!model) co_return CallOutcome(control::tool_error_result(model.error(), true));
  const json::Value* kind_value = reply_member(model.value(), "kind");
  // A reply whose kind is missing or not a string is handled as a part.
  const std::string kind = kind_value != nullptr && kind_value->is_string() ? kind_value->as_string() : "part";

  // force reaches neither of these two routes, and the request id goes to the assembly route only.
  if (kind == "drawing" || kind == "assembly") {
    if (kind == "drawing") {
      control::ToolResult result = co_await rebuild_drawing(context, model_id);
      co_return CallOutcome(std::move(result));
    }
    control::ToolResult result = co_await rebuild_assembly(context, model_id, request_id);
    co_return CallOutcome(std::move(result));
  }
  // Refused after the kind read alone, with no document read and no rebuild command.
  if (kind == "imported") {
    co_return CallOutcome(control::tool_error_result(
        bad_request("model " + model_id +
                    " is an imported STEP model and has no features to rebuild; close and reopen the file to reload "
                    "it, or convert_to_part to edit it"),
        true));
  }
  // force is sent even when it is false, whereas the request id appears only if one was given.
  json::Value params = with_request_id(json::Map{{"modelId", model_id}, {"force", force}}, request_id);
  std::string label = force ? "Force-rebuilt (every step re-run, linked files re-read)" : "Rebuilt";
  control::ToolResult result =
      co_await command_and_report(context, model_id, std::move(params), "rebuild_part", std::move(label));
  co_return CallOutcome(std::move(result));
}

}  // namespace vantorel::apps::mcp::tools
