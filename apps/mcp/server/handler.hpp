#pragma once
// The MCP request handler: initialize with version agreement and the AI
// client's identity, the server information and instructions, tools and
// resources through their catalogues, and the housekeeping methods. Every
// method has one result shape in every protocol version.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/server/catalogue.hpp"
#include "apps/mcp/server/cli.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::server {

using RpcOutcome = base::Result<base::json::Value, RpcError>;

inline constexpr std::string_view kNewestVersion = "2026-07-28";

// The largest tool result sent as it is, as JSON text: MCP clients hold a
// message whole and end the session on one past a bound of their own (the
// official TypeScript client at 10 MiB, line and envelope included); this
// leaves room for the envelope, an id of up to 64 KiB and a read chunk.
inline constexpr std::size_t kMaxToolResultBytes = 8u * 1024u * 1024u;

// `result` itself, or, when its text would pass kMaxToolResultBytes, an
// error result whose one sentence says so with its size and what it held.
control::ToolResult bounded_tool_result(std::string_view tool, control::ToolResult result);

// The display name of an AI client from its clientInfo.
std::string ai_client_name(std::string_view name, const std::optional<std::string>& title);

class McpServer {
 public:
  McpServer(std::shared_ptr<control::ControlClient> control, std::shared_ptr<const ToolCatalogue> tools,
            std::shared_ptr<const ResourceCatalogue> resources, ToolProfile profile);

  // Answers one request; tools/call awaits its route, everything else is
  // answered at once.
  asio::awaitable<RpcOutcome> handle(std::string method, base::json::Value params);
  // The same for every method but tools/call (which it refuses as an
  // internal error): the answer without the async runtime.
  RpcOutcome handle_now(std::string_view method, const base::json::Value& params);
  // The result of a request whose answer was written once as text (tools/list
  // from a catalogue that has it), after the same version checks; none
  // when the request is answered through handle.
  const std::string* written_result(std::string_view method, const base::json::Value& params) const;

  // {protocolVersion, capabilities, serverInfo, instructions}
  base::json::Value server_info(std::string_view protocol_version) const;
  std::string instructions() const;
  ToolProfile profile() const { return profile_; }

 private:
  // The version checks of a request before dispatch; none when it passes.
  std::optional<RpcError> check_version(std::string_view method, const base::json::Value& params,
                                        bool& newest) const;
  RpcOutcome initialize(const base::json::Value& params);

  std::shared_ptr<control::ControlClient> control_;
  std::shared_ptr<const ToolCatalogue> tools_;
  std::shared_ptr<const ResourceCatalogue> resources_;
  ToolProfile profile_;

  mutable std::mutex version_mutex_;
  std::optional<std::string> agreed_version_;
};

}  // namespace vantorel::apps::mcp::server
