/*
 * Works out where a client's configuration file belongs and whether the client appears to be
 * installed. ai_client_config_dirs copies the environment into an AiClientDirs, and detection then
 * uses only that copy and the file system. A changed variable is therefore seen only after the
 * folders are fetched again, while a new folder or program is seen on the next detection.
 */
#include "shell/clients/detection.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/user_dirs.hpp"

namespace vantorel::shell::clients {

namespace fs = std::filesystem;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  // Copied at once, because a later change to the environment may invalidate the pointer from
  // getenv.
  return std::string(v);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

base::Result<AiClientDirs, OpError> ai_client_config_dirs() {
  const std::optional<fs::path> home = base::home_folder();
  if (!home || !home->is_absolute()) {
    return base::Err(
        OpError::make(ErrorCode::kIo, "cannot determine the user's home and config folders"));
  }
  AiClientDirs dirs;
  dirs.home_dir = *home;
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored, as
  // the per-user folder does.
  const std::optional<std::string> xdg = env_value("XDG_CONFIG_HOME");
  dirs.roaming_dir =
      xdg && !xdg->empty() && fs::path(*xdg).is_absolute() ? fs::path(*xdg) : *home / ".config";
  if (auto codex = env_value("CODEX_HOME"); codex && !codex->empty())
    dirs.codex_home = fs::path(*codex);
  dirs.path_var = env_value("PATH");
  return dirs;
}

std::optional<fs::path> find_cli_program(const fs::path& folder,
                                         const std::vector<std::string>& candidates) {
  for (const std::string& name : candidates) {
    const fs::path candidate = folder / name;
    struct stat st {};
    // The regular-file test is needed as well as access, since folders usually carry execute
    // permission too.
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    return candidate;
  }
  return std::nullopt;
}

std::vector<fs::path> cli_search_folders(const AiClientDirs& dirs) {
  std::vector<fs::path> folders;
  if (dirs.path_var) {
    // Cuts PATH at each colon and keeps absolute entries: "/a::b:/c" gives /a and /c. Without a
    // colon left, substr returns the whole rest, so the last entry is handled before the loop
    // ends.
    std::string_view rest(*dirs.path_var);
    while (true) {
      const std::size_t colon = rest.find(':');
      const fs::path entry(std::string(rest.substr(0, colon)));
      if (!entry.empty() && entry.is_absolute()) folders.push_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.push_back(dirs.home_dir / ".local" / "bin");
  folders.push_back(dirs.home_dir / ".npm-global" / "bin");
  return folders;
}

namespace {

std::optional<fs::path> config_path_of(const AiClientSpec& spec, const AiClientDirs& dirs) {
  const std::string_view id = spec.id;
  if (id == "claude-desktop") return dirs.roaming_dir / "Claude" / "claude_desktop_config.json";
  if (id == "cursor") return dirs.home_dir / ".cursor" / "mcp.json";
  if (id == "vscode") return dirs.roaming_dir / "Code" / "User" / "mcp.json";
  if (id == "windsurf") {
    const fs::path devin = dirs.roaming_dir / "devin";
    const fs::path codeium = dirs.home_dir / ".codeium" / "windsurf";
    // When neither folder exists the choice falls back to devin, so a path is still reported for a
    // client that is not there.
    const fs::path folder = is_folder(devin) ? devin : is_folder(codeium) ? codeium : devin;
    return folder / "mcp_config.json";
  }
  if (id == "gemini-cli") return dirs.home_dir / ".gemini" / "settings.json";
  if (id == "codex-cli") {
    return dirs.codex_home ? *dirs.codex_home / "config.toml"
                           : dirs.home_dir / ".codex" / "config.toml";
  }
  if (id == "lm-studio") return dirs.home_dir / ".lmstudio" / "mcp.json";
  // An id without a known file gets no path; such a client can count as installed only through its
  // program.
  return std::nullopt;
}

}  // namespace

AiClientDetection detect_ai_clients(const AiClientSpec& spec, const AiClientDirs& dirs) {
  AiClientDetection d;
  d.config_path = config_path_of(spec, dirs);
  if (spec.cli_program) {
    const std::vector<std::string> candidates{std::string(*spec.cli_program)};
    for (const fs::path& folder : cli_search_folders(dirs)) {
      if (auto hit = find_cli_program(folder, candidates)) {
        d.cli_path = std::move(hit);
        // The first hit ends the search, so the folder order decides between several copies.
        break;
      }
    }
  }
  // The folder is tested, not the file: an existing .cursor without mcp.json already counts as
  // installed.
  d.installed =
      (d.config_path && is_folder(d.config_path->parent_path())) || d.cli_path.has_value();
  return d;
}

}  // namespace vantorel::shell::clients
