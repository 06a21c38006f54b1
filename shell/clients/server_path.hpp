#pragma once
// Where the MCP server program is: beside this program (an installation),
// else in this build tree's apps/mcp folder, else in the release build's
// (so a sanitizer build of the desktop finds the release server). The
// result is the canonical path with links resolved; each call searches
// afresh.
#include <filesystem>
#include <optional>
#include <string>

namespace vantorel::shell::clients {

inline constexpr const char* kMcpProgramName = "vantorel-mcp";

std::optional<std::string> locate_mcp_server();

// The same search for a program at `executable`.
std::optional<std::string> locate_mcp_server_for(const std::filesystem::path& executable);

// How a developer makes the server that a build tree lacks.
std::string server_build_hint();

// The build hint when this program (or the one at `executable`) runs from a
// build tree, which an installation never is; none otherwise.
std::optional<std::string> missing_server_hint();
std::optional<std::string> missing_server_hint_for(const std::filesystem::path& executable);

}  // namespace vantorel::shell::clients
