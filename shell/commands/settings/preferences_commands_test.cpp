/*
 * Runs the preferences commands through the dispatcher against a real file in a temporary folder,
 * checking the answers and the stored bytes. Home points XDG_CONFIG_HOME at that folder, so it has
 * to exist before the first command resolves the path.
 */
#include "shell/commands/settings/preferences_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/json/json.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands {
namespace {

namespace fs = std::filesystem;

// Redirects the per-user folder for one test and puts the variable back at the end. The process id
// in the name keeps parallel test processes apart.
struct Home {
  fs::path root = fs::temp_directory_path() / ("vantorel-prefs-" + std::to_string(::getpid()));
  std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  Home() {
    fs::remove_all(root);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
  ~Home() {
    // An empty saved value counts as unset, so the variable is removed rather than set to an empty
    // string.
    if (saved.empty()) ::unsetenv("XDG_CONFIG_HOME"); else ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    fs::remove_all(root);
  }
  fs::path file() const { return root / "com.vantorel.desktop" / "preferences.json"; }
};

testing::Answer run(Shell& shell, const char* name, const std::string& payload) {
  auto answer = std::make_shared<testing::Answer>();
  EXPECT_TRUE(dispatch(shell, testing::make_invocation(name, base::json::parse(payload).value(), answer)));
  return *answer;
}

TEST(Preferences, MergeRemoveAndRefuseThroughTheCommands) {
  Home home;
  Shell shell;
  EXPECT_EQ(run(shell, "get_preferences", "{}").json, "{}");
  EXPECT_EQ(run(shell, "set_preferences", R"({"prefs":{"theme":"dark"}})").json, R"({"theme":"dark"})");
  // The merge adds b, and the null removes theme instead of being stored.
  EXPECT_EQ(run(shell, "set_preferences", R"({"prefs":{"b":1,"theme":null}})").json, R"({"b":1})");
  EXPECT_EQ(run(shell, "get_preferences", "{}").json, R"({"b":1})");
  std::ifstream in(home.file());
  const std::string stored((std::istreambuf_iterator<char>(in)), {});
  // The file is indented by two spaces, while the answers are compact.
  EXPECT_EQ(stored, "{\n  \"b\": 1\n}");
  const auto refused = run(shell, "set_preferences", R"({"prefs":[1]})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"preferences must be a JSON object\"");
  const auto missing = run(shell, "set_preferences", "{}");
  EXPECT_EQ(missing.json,
            "\"invalid args `prefs` for command `set_preferences`: command set_preferences missing required key prefs\"");
}

}  // namespace
}  // namespace vantorel::shell::commands
