#include "apps/mcp/tools/assembly/check_tools.hpp"

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

bool is_mate_reference(const json::Value& v) {
  const json::Value* component = v.find("component");
  return component != nullptr && component->is_string();
}

}  // namespace

asio::awaitable<CallOutcome> check_interference_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<InterferenceArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Map params{{"modelId", args->model_id}};
  if (args->components) {
    params.insert_or_assign("components", json::Value::Array(args->components->begin(), args->components->end()));
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("check_interference", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value result = std::move(reply).value();
  round_result_numbers(result);
  const json::Value* pairs = reply_member(result, "pairs");
  std::string text =
      pairs != nullptr && pairs->is_array() && !pairs->as_array().empty()
          ? std::to_string(pairs->as_array().size()) +
                " interfering pair(s) (approximate shared volume in mm³, deepest overlap in mm):\n"
          : std::string("No interference: no two components clash (contacts, if any, are listed under `contacts`).\n");
  write_result_json(result, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> mate_options_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<MateOptionsArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  for (auto [name, reference] : {std::pair{"a", &args->a}, std::pair{"b", &args->b}}) {
    if (!is_mate_reference(*reference)) {
      co_return CallOutcome(control::tool_error_result(
          bad_request("`" + std::string(name) +
                      "` must be a mate reference with a component, e.g. {\"component\": \"c1\", \"face\": "
                      "{\"normal\": \"+Z\"}}"),
          true));
    }
  }
  json::Value sent(json::Map{{"modelId", args->model_id}, {"a", std::move(args->a)}, {"b", std::move(args->b)}});
  control::ReplyOutcome reply = co_await context.control->call("mate_options", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value result = std::move(reply).value();
  round_result_numbers(result);
  std::string text = "Mate types that fit these references (best first):\n";
  write_result_json(result, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

}  // namespace vantorel::apps::mcp::tools
