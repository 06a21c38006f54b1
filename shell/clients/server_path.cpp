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

std::optional<std::string> locate_mcp_server() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return locate_mcp_server_for(self);
}

}  // namespace vantorel::shell::clients
