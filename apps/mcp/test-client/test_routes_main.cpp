// vantorel-mcp with one test route, for the tests that drive the program
// over stdio: `stand_in_call` sends {method, params} to the control server
// and answers the result's JSON text, or the error result of a failure.
#include "apps/mcp/server/program.hpp"
#include "base/json/json.hpp"

//
// VANTOREL_MCP_TEST_REPLY_WAIT_MS shortens every reply wait, so that a
// time-out can be tested without waiting for the method's seconds.
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  using namespace vantorel::apps::mcp;
  namespace json = vantorel::base::json;
  control::ControlTimings timings;
  if (const char* ms = std::getenv("VANTOREL_MCP_TEST_REPLY_WAIT_MS")) {
    timings.reply_wait_override = std::chrono::milliseconds(std::strtol(ms, nullptr, 10));
  }
  return server::program_main(argc, argv, [](std::shared_ptr<control::ControlClient> client, server::ToolProfile) {
    server::ToolRoute route;
    route.record = json::Map{
        {"name", "stand_in_call"},
        {"description", "Sends one control request and answers its result."},
        {"inputSchema", json::Map{{"type", "object"},
                                  {"properties", json::Map{{"method", json::Map{{"type", "string"}}},
                                                           {"params", json::Map{}}}},
                                  {"required", json::Value::Array{"method"}}}},
    };
    route.handler = [client](json::Value arguments) -> asio::awaitable<server::ToolOutcome> {
      const json::Value* method = arguments.find("method");
      if (method == nullptr || !method->is_string()) {
        co_return server::ToolOutcome(vantorel::base::Err(server::RpcError{
            server::kInvalidParams, "failed to deserialize parameters: missing field `method`", std::nullopt}));
      }
      // Locals, not temporaries, inside the awaited call: g++ 12 mishandles
      // a conditional's temporary in a co_await expression.
      std::string name = method->as_string();
      json::Value params;
      if (json::Value* p = arguments.as_object().find("params")) params = std::move(*p);
      auto reply = co_await client->call(std::move(name), std::move(params));
      if (!reply) co_return server::ToolOutcome(control::tool_error_result(reply.error(), false));
      co_return server::ToolOutcome(control::ToolResult::text(json::to_text(reply.value())));
    };
    std::vector<server::ToolRoute> routes;
    routes.push_back(std::move(route));
    return std::make_shared<server::ToolTable>(std::move(routes));
  }, timings);
}
