/*
 * Implements two tools that pass a request to the desktop through the control connection and shape
 * its reply into a text result. Listing summarises the models and adds a hint when there are none;
 * closing first reads its arguments, then reports the closed model. Arguments that don't fit end
 * as an ArgumentRefusal, while a failed control call becomes an ordinary tool result that carries
 * the error.
 */
#include "apps/mcp/tools/session/model_tools.hpp"

#include "apps/mcp/tools/answer/model_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

constexpr std::string_view kNoModelsNote =
    "No models are open. Use open_step_file with an absolute path to a .step/.stp/.vtpt file, or new_part to start "
    "a new parametric part.";

// model_list returns a reference, so its empty answer needs an object that outlives the call.
const json::Value::Array kNoModels;

// Accepts a bare array or an object with a "models" array; anything else reads as no models. The
// result may point into the reply, which must stay alive while it is used.
const json::Value::Array& model_list(const json::Value& reply) {
  if (reply.is_array()) return reply.as_array();
  const json::Value* models = reply.find("models");
  return models != nullptr && models->is_array() ? models->as_array() : kNoModels;
}

}  // namespace

asio::awaitable<CallOutcome> list_models_tool(ToolContext context, json::Value) {
  json::Value params(json::Map{});
  control::ReplyOutcome reply = co_await context.control->call("list_models", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  std::vector<json::Value> summaries = list_model_summaries(model_list(reply.value()));
  // The count is taken before the summaries are moved into the answer below.
  json::Map answer{{"count", static_cast<std::uint64_t>(summaries.size())}};
  if (summaries.empty()) answer.insert_or_assign("note", std::string(kNoModelsNote));
  answer.insert_or_assign("models", json::Value::Array(std::make_move_iterator(summaries.begin()),
                                                       std::make_move_iterator(summaries.end())));
  co_return CallOutcome(control::ToolResult::text(result_json_text(json::Value(std::move(answer)))));
}

asio::awaitable<CallOutcome> close_model_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<ModelIdArgs>(arguments);
  // Leaves before the control call, so unfit arguments never reach the desktop.
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Value params(json::Map{{"modelId", args->model_id}});
  control::ReplyOutcome reply = co_await context.control->call("close_model", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  std::string text = "Closed model " + args->model_id + " and removed it from the Vantorel window.";
  // The desktop keeps a model's unsaved changes as a recovery snapshot before
  // it closes it and says where in its note; the caller must hear that its
  // work is kept (or that it was not), not guess that it is lost.
  if (const json::Value* note = reply.value().is_object() ? reply.value().find("note") : nullptr;
      note != nullptr && note->is_string() && !note->as_string().empty()) {
    // Added after the confirmation with one space between. A missing, empty or non-string note
    // leaves the sentence as it is.
    text += " " + note->as_string();
  }
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

}  // namespace vantorel::apps::mcp::tools
