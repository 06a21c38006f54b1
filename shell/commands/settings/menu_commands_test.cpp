#include "shell/commands/settings/menu_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/json.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recent_menu.hpp"

namespace vantorel::shell::commands {
namespace {

// A submenu that keeps its labels; it can be told to fail its appends.
struct StandInSubmenu : shell::files::RecentSubmenu {
  // What the menu shows now, in order. The created list only grows, so it also holds labels that
  // were removed since.
  std::vector<std::string> labels;
  std::vector<std::string> created;
  // Counts calls of entries(), which mark a refill of the submenu; an unchanged count means the
  // menu was left alone.
  int rebuilds = 0;
  bool fail = false;
  base::Result<std::vector<shell::files::MenuEntryRef>, std::string> entries() override {
    ++rebuilds;
    // These references carry no identity, only their number matters: one for each label, and
    // remove() drops the front label whichever reference it gets.
    return std::vector<shell::files::MenuEntryRef>(labels.size());
  }
  base::Result<void, std::string> remove(shell::files::MenuEntryRef) override {
    labels.erase(labels.begin());
    return {};
  }
  base::Result<shell::files::MenuEntryRef, std::string> create(const shell::files::MenuEntrySpec& spec) override {
    created.push_back(spec.label);
    return shell::files::MenuEntryRef{};
  }
  base::Result<void, std::string> append(shell::files::MenuEntryRef) override {
    if (fail) return base::Err(std::string("the toolkit said no"));
    // Takes the label created last, so labels come out in order only when each create is followed
    // by its own append.
    labels.push_back(created.back());
    return {};
  }
};

// Copies the answer as soon as dispatch returns, so it suits commands that reply before then.
// Dispatch has to return true even for a refused command; the refusal shows in the answer itself.
testing::Answer run(Shell& shell, const char* name, const std::string& payload) {
  auto answer = std::make_shared<testing::Answer>();
  EXPECT_TRUE(dispatch(shell, testing::make_invocation(name, base::json::parse(payload).value(), answer)));
  return *answer;
}

// Counts from 0: items_of(2) lists /d/0.vtpt and /d/1.vtpt.
std::string items_of(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"path":"/d/)" + std::to_string(i) + R"(.vtpt","name":")" + std::to_string(i) + R"(.vtpt"})";
  }
  return out + "]";
}

TEST(RecentFiles, KeepsTenRebuildsOnChangeAndSeedsGrantsOnce) {
  Shell shell;
  auto submenu = std::make_shared<StandInSubmenu>();
  auto access = std::make_shared<shell::files::PathAccess>();
  const auto dir = std::filesystem::temp_directory_path() / ("vantorel-recent-" + std::to_string(::getpid()));
  EXPECT_TRUE(access->load_known_paths(dir / "known-paths.json"));  // missing file: seed
  shell.states.manage(access);
  shell.states.manage(std::make_shared<shell::files::RecentMenu>(submenu, std::vector<shell::files::RecentFile>{}));
  EXPECT_EQ(run(shell, "set_recent_files", R"({"items":)" + items_of(12) + "}").json, "null");
  EXPECT_EQ(submenu->labels.size(), 12u);  // ten entries, a separator and Clear Menu
  EXPECT_EQ(submenu->labels.front(), "0.vtpt");
  EXPECT_TRUE(access->is_allowed("/d/9.vtpt"));
  // The grants follow the shortened list: item 9 is the tenth and last one kept, item 10 falls
  // outside it.
  EXPECT_FALSE(access->is_allowed("/d/10.vtpt"));
  EXPECT_EQ(access->remembered().front(), "/d/0.vtpt");
  const int rebuilds = submenu->rebuilds;
  EXPECT_EQ(run(shell, "set_recent_files", R"({"items":)" + items_of(10) + "}").json, "null");
  EXPECT_EQ(submenu->rebuilds, rebuilds);  // the same ten: untouched
  // The seed happens once: a later list grants nothing.
  EXPECT_EQ(run(shell, "set_recent_files", R"({"items":[["/e/x.vtpt","x.vtpt"]]})").json, "null");
  EXPECT_FALSE(access->is_allowed("/e/x.vtpt"));
  submenu->fail = true;
  const auto refused = run(shell, "set_recent_files", R"({"items":[]})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"cannot update Open Recent: the toolkit said no\"");
  std::filesystem::remove_all(dir);
}

TEST(MenuAccelerators, GoToTheMenuAndItsRefusalIsAString) {
  Shell shell;
  // No NativeMenuAccess is registered yet, and the command still answers null instead of refusing.
  EXPECT_EQ(run(shell, "set_menu_accelerators", R"({"accelerators":{"new_part":"CmdOrCtrl+K"}})").json, "null");
  shell::files::menu::AcceleratorChanges seen;
  shell.states.manage(std::make_shared<NativeMenuAccess>(NativeMenuAccess{
      [&](const shell::files::menu::AcceleratorChanges& changes) -> base::Result<void, std::string> {
        seen = changes;
        if (changes.contains("save")) return base::Err(std::string("cannot set some accelerators: save: busy"));
        return {};
      }}));
  EXPECT_EQ(run(shell, "set_menu_accelerators", R"({"accelerators":{"new_part":"CmdOrCtrl+K","open":null}})").json,
            "null");
  EXPECT_EQ(seen.at("new_part"), std::optional<std::string>("CmdOrCtrl+K"));
  // A null shortcut arrives as a key with an empty optional; at() would throw if the key had been
  // dropped.
  EXPECT_EQ(seen.at("open"), std::nullopt);
  EXPECT_EQ(run(shell, "set_menu_accelerators", R"({"accelerators":{"save":"K"}})").json,
            "\"cannot set some accelerators: save: busy\"");
  // A number is neither a shortcut nor null, so the arguments are refused.
  EXPECT_NE(run(shell, "set_menu_accelerators", R"({"accelerators":{"save":5}})").json.find("invalid args"),
            std::string::npos);
}

}  // namespace
}  // namespace vantorel::shell::commands
