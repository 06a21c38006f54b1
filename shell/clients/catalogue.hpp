#pragma once
// The AI clients this program can register its MCP server with, and where
// each keeps its server entry.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/operation/op_error.hpp"

namespace vantorel::shell::clients {

enum class ConfigKind {
  kJsonFile,  // a JSON file with a top-level object under `servers_key`
  kTomlFile,  // config.toml with the table `mcp_servers`
  kCli,       // no file: the client's own program adds, reads and removes the entry
};

struct AiClientSpec {
  std::string_view id;
  std::string_view name;
  std::string_view restart_hint;
  ConfigKind config_kind;
  std::optional<std::string_view> servers_key;
  std::optional<std::string_view> cli_program;
  bool entry_type;  // the JSON entry carries "type": "stdio"
  bool entry_args;  // the JSON entry carries an empty "args"
};

// In the order the status list and the unknown-client hint use.
extern const std::array<AiClientSpec, 8> kAiClients;

// The row whose id equals `id` byte for byte.
const AiClientSpec* find_ai_client(std::string_view id);

// bad_request "unknown AI client '<id>'" with the known ids as hint.
core::operation::OpError unknown_ai_client_error(std::string_view id);

}  // namespace vantorel::shell::clients
