#pragma once
// The MCP server entry "vantorel" in Codex CLI's config.toml.
//
// The file is parsed and checked with toml++; the edit itself is a span
// edit of the original text guided by toml++'s source positions, so every
// byte outside the changed entry stays as the user wrote it. Each result is
// parsed again and compared with the expected tree before it is written.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/clients/json_config.hpp"

namespace vantorel::shell::clients {

// The text with the entry set to `server_path` (an old "env" kept as its
// original text); none when the entry already is that. `display` names the
// file in refusals.
base::Result<std::optional<std::string>, std::string> toml_with_entry(
    const std::string& text, const std::string& server_path, const std::string& display);
// The text without the entry; none when there is none to remove.
base::Result<std::optional<std::string>, std::string> toml_without_entry(
    const std::string& text, const std::string& display);

// Whether the text holds the entry, and its string "command" if any; none
// when the text is no valid TOML or has no entry.
std::optional<JsonEntry> find_toml_entry(const std::string& text);

// What connecting writes into a file without the entry:
// "[mcp_servers.vantorel]\ncommand = \"<path>\"\n".
std::string toml_entry_table(const std::string& server_path);

base::Result<AddOutcome, std::string> add_toml_entry(const std::filesystem::path& path,
                                                     const std::string& server_path,
                                                     std::chrono::system_clock::time_point started);
base::Result<RemoveOutcome, std::string> remove_toml_entry(
    const std::filesystem::path& path, std::chrono::system_clock::time_point started);
// The entry as the status probe reads it (any error: none).
std::optional<JsonEntry> read_toml_entry(const std::filesystem::path& path);

}  // namespace vantorel::shell::clients
