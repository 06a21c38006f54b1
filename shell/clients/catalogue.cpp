/*
 * Keeps the supported AI clients as constant data and offers a lookup by id and an error for an id
 * that is not listed. Rows fill AiClientSpec by position, so their values must follow the order of
 * the struct's fields. Both functions walk the same table, so a new row is found and named in the
 * hint without changing either of them.
 */
#include "shell/clients/catalogue.hpp"

namespace vantorel::shell::clients {

using core::operation::ErrorCode;
using core::operation::OpError;

// The last two values of a row are entry_type and entry_args; both are bool, so a swapped pair
// still compiles. A program name does not imply kCli: "gemini-cli" has one and is still configured
// through its JSON file.
const std::array<AiClientSpec, 8> kAiClients = {{
    {"claude-desktop", "Claude Desktop", "Quit and reopen Claude Desktop to load Vantorel.",
     ConfigKind::kJsonFile, "mcpServers", std::nullopt, false, false},
    {"claude-code", "Claude Code", "Start a new Claude Code session to use Vantorel.",
     ConfigKind::kCli, std::nullopt, "claude", false, false},
    {"cursor", "Cursor", "Restart Cursor (or toggle Vantorel in Settings \u2192 MCP) to load it.",
     ConfigKind::kJsonFile, "mcpServers", std::nullopt, true, false},
    {"vscode", "VS Code", "Reload VS Code, then start Vantorel from the MCP servers list if asked.",
     ConfigKind::kJsonFile, "servers", std::nullopt, true, false},
    {"windsurf", "Windsurf / Devin Desktop",
     "Refresh the MCP servers in Windsurf / Devin Desktop (or restart it) to load Vantorel.",
     ConfigKind::kJsonFile, "mcpServers", std::nullopt, false, true},
    {"gemini-cli", "Gemini CLI", "Start a new Gemini CLI session to use Vantorel.",
     ConfigKind::kJsonFile, "mcpServers", "gemini", false, false},
    {"codex-cli", "Codex CLI", "Start a new Codex session to use Vantorel.", ConfigKind::kTomlFile,
     std::nullopt, "codex", false, false},
    {"lm-studio", "LM Studio",
     "LM Studio reloads mcp.json; restart it if Vantorel does not appear.", ConfigKind::kJsonFile,
     "mcpServers", std::nullopt, false, true},
}};

const AiClientSpec* find_ai_client(std::string_view id) {
  for (const AiClientSpec& spec : kAiClients) {
    // The pointer leads into the static table, so the caller never frees it.
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

OpError unknown_ai_client_error(std::string_view id) {
  std::string hint = "Known clients: ";
  for (std::size_t i = 0; i < kAiClients.size(); ++i) {
    if (i > 0) hint += ", ";
    hint += kAiClients[i].id;
  }
  OpError error =
      OpError::make(ErrorCode::kBadRequest, "unknown AI client '" + std::string(id) + "'");
  // The ids were views; the hint owns its characters.
  error.hint = std::move(hint);
  return error;
}

}  // namespace vantorel::shell::clients
