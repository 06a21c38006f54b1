#include "apps/mcp/tools/core_profile/part_document.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

asio::awaitable<control::ReplyOutcome> fetch_part_document(ToolContext context, std::string model_id) {
  json::Value params(json::Map{{"modelId", std::move(model_id)}});
  control::ReplyOutcome reply = co_await context.control->call("get_document", std::move(params));
  co_return reply;
}

}  // namespace vantorel::apps::mcp::tools
