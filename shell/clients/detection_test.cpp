/*
 * Exercises the catalogue lookup and the detection against real folders, scripts and environment
 * variables. The usual pattern is to set the environment, fetch the folders, detect, then change
 * something and detect again. Because AiClientDirs is a copy, tests that change a variable fetch
 * it again, whereas tests that only add files keep using the one they have.
 */
#include "shell/clients/detection.hpp"

#include <gtest/gtest.h>

#include "shell/clients/testing/client_env.hpp"

namespace vantorel::shell::clients {
namespace {

using testing::ClientEnv;
using testing::write_file;
using testing::write_script;
namespace fs = std::filesystem;

// Dereferences the lookup without a check, so it may be given only ids from the catalogue; an
// unknown id yields a null pointer.
const AiClientSpec& spec(std::string_view id) { return *find_ai_client(id); }

TEST(AiClientCatalogue, IdsMatchExactlyAndTheRefusalListsEveryId) {
  EXPECT_EQ(kAiClients.size(), 8u);
  EXPECT_EQ(find_ai_client("cursor")->name, "Cursor");
  // A different case, a leading space, folder names used by another client, and the empty string
  // must all miss.
  for (const char* id : {"Cursor", " cursor", "devin", "codeium", ""}) {
    EXPECT_EQ(find_ai_client(id), nullptr) << id;
  }
  const auto error = unknown_ai_client_error("Cursor");
  EXPECT_EQ(error.code, core::operation::ErrorCode::kBadRequest);
  EXPECT_EQ(error.message, "unknown AI client 'Cursor'");
  EXPECT_EQ(error.hint,
            "Known clients: claude-desktop, claude-code, cursor, vscode, windsurf, gemini-cli, "
            "codex-cli, "
            "lm-studio");
  EXPECT_EQ(find_ai_client("cursor")->restart_hint,
            "Restart Cursor (or toggle Vantorel in Settings \u2192 MCP) to load it.");
}

TEST(AiClientDirs, ComeFromTheEnvironmentWithAnEmptyCodexHomeUnset) {
  ClientEnv env;
  ::setenv("CODEX_HOME", "", 1);
  auto dirs = ai_client_config_dirs().value();
  EXPECT_EQ(dirs.home_dir, env.home);
  EXPECT_EQ(dirs.roaming_dir, env.config);
  // The variable is set but empty, which has to count the same as not set.
  EXPECT_FALSE(dirs.codex_home);
  ::setenv("CODEX_HOME", (env.root / "codex").c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // Fetched again because the earlier copy still holds the old values of both variables.
  dirs = ai_client_config_dirs().value();
  EXPECT_EQ(dirs.codex_home, env.root / "codex");
  EXPECT_EQ(dirs.roaming_dir, env.home / ".config");
  EXPECT_EQ(detect_ai_clients(spec("codex-cli"), dirs).config_path,
            env.root / "codex" / "config.toml");
}

TEST(AiClientDetection, ConfigurationPathsAndInstalledFollowTheFolders) {
  ClientEnv env;
  const AiClientDirs dirs = ai_client_config_dirs().value();
  struct Row {
    const char* id;
    fs::path config;
  };
  const Row rows[] = {
      {"claude-desktop", env.config / "Claude" / "claude_desktop_config.json"},
      {"cursor", env.home / ".cursor" / "mcp.json"},
      {"vscode", env.config / "Code" / "User" / "mcp.json"},
      {"windsurf", env.config / "devin" / "mcp_config.json"},
      {"gemini-cli", env.home / ".gemini" / "settings.json"},
      {"codex-cli", env.home / ".codex" / "config.toml"},
      {"lm-studio", env.home / ".lmstudio" / "mcp.json"},
  };
  for (const Row& r : rows) {
    const AiClientDetection before = detect_ai_clients(spec(r.id), dirs);
    // The path is reported before any folder exists. For windsurf, with neither of its folders
    // present, this is the devin default.
    EXPECT_EQ(before.config_path, r.config) << r.id;
    EXPECT_FALSE(before.installed) << r.id;
    // Only the folder is created, never the file, which shows that the folder alone turns
    // installed to true.
    fs::create_directories(r.config.parent_path());
    EXPECT_TRUE(detect_ai_clients(spec(r.id), dirs).installed) << r.id;
  }
  const AiClientDetection code = detect_ai_clients(spec("claude-code"), dirs);
  // This client has no configuration path, so with no program found either, nothing can mark it as
  // installed.
  EXPECT_FALSE(code.config_path);
  EXPECT_FALSE(code.installed);
}

TEST(AiClientDetection, WindsurfPrefersTheDevinFolderThenCodeium) {
  ClientEnv env;
  const AiClientDirs dirs = ai_client_config_dirs().value();
  fs::create_directories(env.home / ".codeium" / "windsurf");
  EXPECT_EQ(detect_ai_clients(spec("windsurf"), dirs).config_path,
            env.home / ".codeium" / "windsurf" / "mcp_config.json");
  // The codeium folder is still there, so the changed answer shows precedence and not mere
  // presence. The same dirs value serves both calls because the folders are checked on each
  // detection.
  fs::create_directories(env.config / "devin");
  EXPECT_EQ(detect_ai_clients(spec("windsurf"), dirs).config_path,
            env.config / "devin" / "mcp_config.json");
}

TEST(AiClientDetection, ProgramSearchTakesOnlyExecutableFilesFromAbsoluteFolders) {
  ClientEnv env;
  const fs::path first = env.root / "first";
  const fs::path second = env.root / "second";
  const fs::path here = env.root / "cwd";
  fs::create_directories(first / "claude");           // a folder named claude
  write_file(second / "claude", "not executable\n");  // no execute permission
  write_script(here / "claude", "exit 0\n");          // only reachable through "" or "."
  write_script(env.home / ".npm-global" / "bin" / "claude", "exit 0\n");
  // The current folder belongs to the whole process; it is remembered here and restored at the end
  // so that later tests do not run inside this one's folder.
  const fs::path cwd = fs::current_path();
  // From here an empty entry or "." in PATH would lead to an executable claude, so a search that
  // accepted them would return the wrong file.
  fs::current_path(here);
  ::setenv("PATH", (first.string() + ":" + second.string() + "::.:cwd").c_str(), 1);
  AiClientDirs dirs = ai_client_config_dirs().value();
  // Of the five PATH entries only the first two are absolute. One holds a folder named claude and
  // the other a file without execute permission, so the search goes on to the per-user folders.
  EXPECT_EQ(detect_ai_clients(spec("claude-code"), dirs).cli_path,
            env.home / ".npm-global" / "bin" / "claude");
  // ~/.local/bin comes before the npm folder.
  write_script(env.home / ".local" / "bin" / "claude", "exit 0\n");
  // No new fetch is needed: PATH has not changed, and files are looked up on every call.
  EXPECT_EQ(detect_ai_clients(spec("claude-code"), dirs).cli_path,
            env.home / ".local" / "bin" / "claude");
  // PATH folders come first, in order.
  write_script(env.bin / "claude", "exit 0\n");
  ::setenv("PATH", (env.bin.string() + ":" + first.string()).c_str(), 1);
  // PATH has changed, and dirs still carries the old text until it is fetched again.
  dirs = ai_client_config_dirs().value();
  const AiClientDetection found = detect_ai_clients(spec("claude-code"), dirs);
  // The copies in both per-user folders still exist, so this result proves that PATH is searched
  // before them.
  EXPECT_EQ(found.cli_path, env.bin / "claude");
  EXPECT_TRUE(found.installed);
  fs::current_path(cwd);
}

TEST(AiClientDetection, CodexWithItsProgramButNoFolderIsInstalled) {
  ClientEnv env;
  write_script(env.bin / "codex", "exit 0\n");
  const AiClientDetection d = detect_ai_clients(spec("codex-cli"), ai_client_config_dirs().value());
  // No .codex folder was created, so this can only come from the program found; the configuration
  // path is still reported below.
  EXPECT_TRUE(d.installed);
  EXPECT_EQ(d.cli_path, env.bin / "codex");
  EXPECT_EQ(d.config_path, env.home / ".codex" / "config.toml");
}

}  // namespace
}  // namespace vantorel::shell::clients
