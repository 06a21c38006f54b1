/*
 * Sends one control request per command and turns the reply into the text shown to the caller. The
 * two assembly paths share the regeneration formatter, while the drawing path builds its own
 * sentence from the revision. A failed request ends each coroutine early with an error result, so
 * the formatting below it can rely on having a reply.
 */
#include "apps/mcp/tools/modeling/model_commands.hpp"

#include "apps/mcp/tools/answer/assembly_summary.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/history_tools.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

// Parameters are held by value because the coroutine's frame must keep them alive across the
// await; `model_id` and `label` are used after it.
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
  // A reply without a usable revision count is reported as revision 0 and not as a failure.
  const std::uint64_t revision = reply_count(reply_member(drawing.value(), "revision")).value_or(0);
  co_return control::ToolResult::text("Re-projected drawing " + model_id + " from its source (revision " +
                                      std::to_string(revision) +
                                      "). Call get_drawing for edge ids and dimension values.");
}

asio::awaitable<control::ToolResult> rebuild_assembly(ToolContext context, std::string model_id,
                                                      std::optional<std::string> request_id) {
  // The batch holds a single `rebuild` operation, and the request id is added beside `ops`, not
  // inside it.
  json::Value params = with_request_id(
      json::Map{{"modelId", model_id}, {"ops", json::Value::Array{json::Map{{"op", "rebuild"}}}}, {"strict", false}},
      request_id);
  control::ReplyOutcome rebuilt = co_await context.control->call("apply_assembly_operations", std::move(params));
  if (!rebuilt) co_return control::tool_error_result(rebuilt.error(), true);
  co_return control::ToolResult::text(
      format_regen_result(model_id, "Rebuilt (components reloaded, mates re-solved)", rebuilt.value()));
}

// Works on its own copy of the parameters. An existing `requestId` is replaced; without an id, or
// when the parameters are no object, they come back unchanged.
json::Value with_request_id(json::Value params, const std::optional<std::string>& request_id) {
  if (request_id && params.is_object()) params.as_object().insert_or_assign("requestId", *request_id);
  return params;
}

}  // namespace vantorel::apps::mcp::tools
