#include "shell/clients/server_path.hpp"

#include <cstdlib>
#include <memory>
#include <system_error>

#include "base/utf8.hpp"

namespace vantorel::shell::clients {

namespace fs = std::filesystem;

std::optional<std::string> locate_mcp_server_for(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  // The build places the desktop in <build>/apps/desktop and the server in
  // <build>/apps/mcp; the ".." stay in the candidates and realpath removes
  // them.
  const fs::path candidates[] = {
      folder / kMcpProgramName,
      folder / ".." / "mcp" / kMcpProgramName,
      folder / ".." / ".." / ".." / "release" / "apps" / "mcp" / kMcpProgramName,
  };
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(candidate.c_str(), nullptr),
                                                     &std::free);
    if (!real) return std::nullopt;
    // The path is written into JSON and TOML files, which hold only text.
    return base::lossy_utf8(real.get());
  }
  return std::nullopt;
}

namespace {

std::optional<fs::path> own_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self;
}

}  // namespace

std::optional<std::string> locate_mcp_server() {
  const auto self = own_executable();
  if (!self) return std::nullopt;
  return locate_mcp_server_for(*self);
}

std::string server_build_hint() {
  return "In a development checkout, build the MCP server (cmake --build build/release --target "
         "vantorel-mcp) so that build/release/apps/mcp/vantorel-mcp exists, then try again.";
}

std::optional<std::string> missing_server_hint_for(const fs::path& executable) {
  // A build places the desktop in <build>/apps/desktop, beside the build's
  // CMakeCache.txt two folders up.
  const fs::path folder = executable.parent_path();
  std::error_code ec;
  if (folder.empty() || !fs::is_regular_file(folder / ".." / ".." / "CMakeCache.txt", ec)) return std::nullopt;
  return server_build_hint();
}

std::optional<std::string> missing_server_hint() {
  const auto self = own_executable();
  if (!self) return std::nullopt;
  return missing_server_hint_for(*self);
}

}  // namespace vantorel::shell::clients
