#include "apps/mcp/tools/core_profile/part_document.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

asio::awaitable<control::ReplyOutcome> fetch_part_document(ToolContext context, std::string model_id) {
  json::Value params(json::Map{{"modelId", std::move(model_id)}});
  control::ReplyOutcome reply = co_await context.control->call("get_document", std::move(params));
  co_return reply;
}

bool part_has_no_body(const json::Value& answer) {
  const json::Value* report = answer.is_object() ? answer.find("report") : nullptr;
  const json::Value* bodies = report != nullptr && report->is_object() ? report->find("bodies") : nullptr;
  return bodies != nullptr && bodies->is_array() && bodies->as_array().empty();
}

}  // namespace vantorel::apps::mcp::tools
