/*
 * Turns a path argument into an absolute path or a refusal that says what to ask the user for.
 * normalize_path_arg strips, checks and expands the text in that order, reading the environment or
 * account database only for "~". Its result can then go to names_folder, and folder_path_refusal
 * words the refusal.
 */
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
  // sysconf gives -1 when the system states no limit, hence the fixed fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing account is not an error code: getpwuid_r returns 0 and leaves found null, so both
  // are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  // pw_dir points into buffer, so it is copied out before buffer is destroyed.
  return std::string(found->pw_dir);
}

}  // namespace

bool names_folder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b/" leaves "", "/a/.." leaves ".." and "/a/b.json" leaves "b.json"; only the last is a
  // file name.
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.empty() || last == "." || last == "..";
}

std::string folder_path_refusal(std::string_view path, std::string_view example) {
  return "the path names a folder (got \"" + std::string(path) + "\"); give the file's name too, e.g. " +
         std::string(example);
}

base::Result<std::string, control::ControlClientError> normalize_path_arg(std::string_view raw) {
  std::string_view text = control::trim_unicode(raw);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (text.empty()) return base::Err(bad_request("path is empty"));
  // The system stops a name at a NUL, so "r6\0.json" would write "r6": no
  // control character passes, wherever it stands (the trim above took the
  // blanks at the ends).
  for (const char c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
    // accented names would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return base::Err(bad_request("path must not contain control characters (U+0000 to U+001F or U+007F); "
                                   "ask the user for the full path of the file"));
    }
  }
  std::string path(text);
  if (text == "~" || text.starts_with("~/") || text.starts_with("~\\")) {
    auto home = home_folder();
    if (!home) return base::Err(bad_request("cannot expand ~: no home directory"));
    // Both "~" and "~/" leave nothing here and give the bare home folder; "~/a.json" leaves
    // "a.json".
    const std::string_view rest = text.size() > 2 ? text.substr(2) : std::string_view();
    path = rest.empty() ? *home : (home->ends_with('/') ? *home : *home + "/") + std::string(rest);
  }
  // path is never empty here: text was checked above, and an expanded home starts with '/'.
  if (path.front() != '/') {
    return base::Err(bad_request("path must be absolute (got \"" + std::string(raw) +
                                 "\"). Ask the user for the full path of the file."));
  }
  return path;
}

}  // namespace vantorel::apps::mcp::tools
