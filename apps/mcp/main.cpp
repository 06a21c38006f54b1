// vantorel-mcp: the MCP server an AI client starts over stdio.
#include <memory>
#include <vector>

#include "apps/mcp/reference/topics.hpp"
#include "apps/mcp/server/program.hpp"
#include "apps/mcp/tools/catalogue.hpp"

namespace {

using namespace vantorel::apps::mcp;
namespace json = vantorel::base::json;

// Turns a handler's failure into an RpcError with the invalid-params code, keeping its message.
// The handler is taken by value because the coroutine's frame must own it while it is suspended; a
// reference could outlive its source.
asio::awaitable<server::ToolOutcome> forward_call(tools::ToolHandler handler, json::Value arguments) {
  tools::CallOutcome outcome = co_await handler(std::move(arguments));
  if (!outcome) {
    co_return server::ToolOutcome(
        vantorel::base::Err(server::RpcError{server::kInvalidParams, std::move(outcome.error().message), std::nullopt}));
  }
  co_return server::ToolOutcome(std::move(outcome).value());
}

// The router's routes as the request handler takes them.
std::shared_ptr<const server::ToolCatalogue> tool_catalogue(std::shared_ptr<control::ControlClient> client,
                                                            server::ToolProfile profile) {
  // The router lives only until this function returns, so the loop below copies each record and
  // handler out of it, and the list text is produced before it goes.
  const tools::ToolRouter router =
      tools::build_tool_router(std::move(client), {}, profile == server::ToolProfile::kCore);
  std::vector<server::ToolRoute> routes;
  for (const tools::Route* r : router.routes()) {
    server::ToolRoute route;
    route.record = r->record.to_value();
    // The route may be called many times, so the stored handler is copied into each call and not
    // moved.
    route.handler = [handler = r->handler](json::Value arguments) { return forward_call(handler, std::move(arguments)); };
    routes.push_back(std::move(route));
  }
  return std::make_shared<server::ToolTable>(std::move(routes), tools::tools_list_result_text(router));
}

class ReferenceResources final : public server::ResourceCatalogue {
 public:
  // Lists only the descriptions; a client gets a text by passing its uri to read().
  std::vector<json::Value> resources() const override {
    std::vector<json::Value> out;
    for (const reference::ReferenceResource& r : reference::reference_resources()) {
      out.emplace_back(json::Map{{"uri", r.uri}, {"name", r.name}, {"title", r.title},
                                 {"description", r.description}, {"mimeType", r.mime_type}});
    }
    return out;
  }
  // An unknown uri gives nullopt, which keeps it distinct from a resource whose text is empty.
  std::optional<std::vector<json::Value>> read(std::string_view uri) const override {
    auto text = reference::read_reference_resource(uri);
    if (!text) return std::nullopt;
    return std::vector<json::Value>{
        json::Map{{"uri", uri}, {"mimeType", reference::kReadMimeType}, {"text", std::move(*text)}}};
  }
};

}  // namespace

// The catalogue is passed as a function because it needs the client and the profile, which
// program_main() supplies when it calls it.
int main(int argc, char** argv) {
  return server::program_main(
      argc, argv,
      [](std::shared_ptr<control::ControlClient> client, server::ToolProfile profile) {
        return tool_catalogue(std::move(client), profile);
      },
      {}, std::make_shared<ReferenceResources>());
}
