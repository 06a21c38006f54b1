/*
 * Finds the per-user folders from environment variables, with fallbacks, and prepares the socket
 * folder. The lookups only build paths; ensure_socket_folder alone creates a folder, at the path
 * socket_folder gives. Its checks also run after a fresh creation, so one set of rules covers both
 * cases.
 */
#include "base/user_dirs.hpp"

#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::base {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // An empty value is refused here too, as its first character is the terminator.
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::filesystem::path> per_user_folder() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return std::filesystem::path(*config) / kAppIdentifier;
  if (auto home = absolute_env("HOME")) return std::filesystem::path(*home) / ".config" / kAppIdentifier;
  return std::nullopt;
}

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return std::filesystem::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An account without an entry also returns 0 but leaves found null. The entry's strings live in
  // buffer, so the path must be copied out before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::filesystem::path socket_folder() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return std::filesystem::path(*runtime) / "vantorel";
  return std::filesystem::path("/tmp/vantorel-" + std::to_string(::getuid()));
}

Result<std::filesystem::path, std::string> ensure_socket_folder() {
  const std::filesystem::path folder = socket_folder();
  const std::string text = folder.string();
  // An existing entry is not an error yet; the checks below decide. A missing parent folder is,
  // since mkdir creates one level only.
  if (::mkdir(text.c_str(), 0700) != 0 && errno != EEXIST) {
    return Err("cannot create the socket folder " + text + ": " + std::strerror(errno));
  }
  struct stat st {};
  // lstat describes a symbolic link itself, so a link to a directory fails the S_ISDIR test; stat
  // would follow it.
  if (::lstat(text.c_str(), &st) != 0) {
    return Err("cannot inspect the socket folder " + text + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) return Err("the socket folder " + text + " is not a directory");
  if (st.st_uid != ::getuid()) {
    return Err("the socket folder " + text + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  }
  // Mode 0755 leaves 055 here and is refused, while 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    return Err("the socket folder " + text + " is open to other users (mode " +
               [&] {
                 char buf[8];
                 std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(st.st_mode & 07777));
                 return std::string(buf);
               }() +
               ")");
  }
  return folder;
}

}  // namespace vantorel::base
