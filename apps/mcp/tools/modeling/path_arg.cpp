#include "apps/mcp/tools/modeling/path_arg.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace {

// The home folder as a shell finds it: $HOME when it is absolute, else the
// account database.
std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

base::Result<std::string, control::ControlClientError> normalize_path_arg(std::string_view raw) {
  std::string_view text = control::trim_unicode(raw);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (text.empty()) return base::Err(bad_request("path is empty"));
  std::string path(text);
  if (text == "~" || text.starts_with("~/") || text.starts_with("~\\")) {
    auto home = home_folder();
    if (!home) return base::Err(bad_request("cannot expand ~: no home directory"));
    const std::string_view rest = text.size() > 2 ? text.substr(2) : std::string_view();
    path = rest.empty() ? *home : (home->ends_with('/') ? *home : *home + "/") + std::string(rest);
  }
  if (path.front() != '/') {
    return base::Err(bad_request("path must be absolute (got \"" + std::string(raw) +
                                 "\"). Ask the user for the full path of the file."));
  }
  return path;
}

}  // namespace vantorel::apps::mcp::tools
