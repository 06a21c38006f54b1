#include "shell/commands/setup/plugin_setup.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A submenu that keeps what it is given; no toolkit needed.
class KeptSubmenu : public files::RecentSubmenu {
 public:
  base::Result<std::vector<files::MenuEntryRef>, std::string> entries() override { return std::vector<files::MenuEntryRef>{}; }
  base::Result<void, std::string> remove(files::MenuEntryRef) override { return {}; }
  base::Result<files::MenuEntryRef, std::string> create(const files::MenuEntrySpec& spec) override {
    specs.push_back(spec);
    return files::MenuEntryRef{};
  }
  base::Result<void, std::string> append(files::MenuEntryRef) override { return {}; }
  std::vector<files::MenuEntrySpec> specs;
};

// Puts the spaces before the last character, so a JSON array stays valid while it grows. The text
// must not be empty or longer than size. The 13 characters of ["/d/a.vtpt"] get 1048563 spaces to
// reach 1048576.
std::string padded_to(std::string text, std::size_t size) {
  text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

// Builds a JSON array of distinct paths; 2 gives ["/d/p0.vtpt","/d/p1.vtpt"].
std::string many_paths(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) text += (i ? ",\"/d/p" : "\"/d/p") + std::to_string(i) + ".vtpt\"";
  return text + "]";
}

// The rows below fill these fields by position, so a field added or moved here shifts their
// values.
struct Row {
  const char* what;
  std::optional<std::string> known_paths;  // none: no file
  std::vector<std::string> argv;
  bool recovery_blocked = false;  // a plain file where the recovery folder goes
  bool menu_fails = false;
  // expected
  bool seed_flag = false;
  std::size_t remembered = 0;     // before the start documents are granted
  std::vector<std::string> pending;  // "@/" stands for the current folder
  std::string stderr_prefix;         // "" for a quiet start
};

// Changes process-wide settings, the environment and the working folder, and restores both after
// the test.
class PluginSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vantorel-setup-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "config" / "com.vantorel.desktop");
    fs::create_directories(root_ / "work");
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    // Leaves the temporary folder before it is deleted, so the process does not stay in a folder
    // that is gone.
    fs::current_path(old_cwd_);
    if (old_config_) {
      ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(root_);
  }
  fs::path user_folder() const { return root_ / "config" / "com.vantorel.desktop"; }
  fs::path root_;
  // Empty when the variable was not set, which keeps that apart from a variable set to an empty
  // string.
  std::optional<std::string> old_config_;
  fs::path old_cwd_;
};

TEST_F(PluginSetup, EachStepDoesItsWorkOrWritesOneLineAndLeavesTheRest) {
  const std::string exactly = padded_to(R"(["/d/a.vtpt"])", 1'048'576);
  // In the first row the program name, the empty argument, the option, the URL, the repeated
  // part.vtpt and notes.txt drop out; the upper-case ending still counts as a document. The size
  // rows sit on both sides of the limit: exactly 1 MiB is read, one byte more loads nothing. Of
  // 250 paths 200 stay, and a single number spoils the whole array.
  const std::vector<Row> rows = {
      {"first start", std::nullopt,
       {"vantorel-desktop", "", "-x", "vantorel://auth/callback?code=1", "part.vtpt", "/d/b.step", "part.vtpt",
        "notes.txt", "./sub/c.VTASM"},
       false, false, true, 0, {"@/part.vtpt", "/d/b.step", "@/./sub/c.VTASM"}, ""},
      {"known paths of exactly 1 MiB", exactly, {"vantorel-desktop"}, false, false, false, 1, {}, ""},
      {"one byte more", exactly + " ", {"vantorel-desktop"}, false, false, false, 0, {}, ""},
      {"250 paths", many_paths(250), {"vantorel-desktop"}, false, false, false, 200, {}, ""},
      {"a number in the array", R"(["/d/a.vtpt",1])", {"vantorel-desktop"}, false, false, false, 0, {}, ""},
      {"recovery folder blocked", many_paths(2), {"vantorel-desktop", "/d/x.vtpt"}, true, false, false, 2,
       {"/d/x.vtpt"}, "[recovery] disabled: cannot create " + (user_folder() / "recovery" / "s").string()},
      {"menu fails", std::nullopt, {"vantorel-desktop"}, false, true, true, 0, {},
       "[menu] cannot build the native menu: no display\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from an empty per-user folder, so neither known paths nor a recovery folder
    // carry over from the row before.
    fs::remove_all(user_folder());
    fs::create_directories(user_folder());
    if (row.known_paths) std::ofstream(user_folder() / "known-paths.json", std::ios::binary) << *row.known_paths;
    // A plain file under this name keeps the recovery folder from being created.
    if (row.recovery_blocked) std::ofstream(user_folder() / "recovery") << "x";
    // The launch's documents below the working folder exist; the others
    // (under /d) do not, and a launch remembers only what exists.
    for (const std::string& p : row.pending) {
      if (!p.starts_with("@/")) continue;
      const fs::path file = root_ / "work" / p.substr(2);
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "x";
    }

    Shell shell;
    auto app = std::make_shared<testing::StandInApp>();
    shell.app = app;
    auto access = std::make_shared<files::PathAccess>();
    auto queue = std::make_shared<files::OpenFilesQueue>();
    auto recovery = std::make_shared<files::RecoveryState>();
    // VantorelState is not registered, so the step that installs the change listener is skipped in
    // each row.
    shell.states.manage(access);
    shell.states.manage(queue);
    shell.states.manage(recovery);
    auto submenu = std::make_shared<KeptSubmenu>();
    int menu_items = 0, services = 0, control = 0;
    SetupHooks hooks;
    hooks.argv = row.argv;
    hooks.build_native_menu = [&]() -> base::Result<std::shared_ptr<files::RecentSubmenu>, std::string> {
      if (row.menu_fails) return base::Err(std::string("no display"));
      return std::shared_ptr<files::RecentSubmenu>(submenu);
    };
    hooks.register_menu_items = [&](Shell& s) {
      EXPECT_TRUE(s.states.has<files::RecentMenu>());  // registered before the item table
      ++menu_items;
    };
    hooks.start_services = [&](Shell&) { ++services; };
    hooks.start_control = [&](Shell&) { ++control; };

    ::testing::internal::CaptureStderr();
    plugin_setup(shell, hooks);
    const std::string err = ::testing::internal::GetCapturedStderr();

    if (row.stderr_prefix.empty()) {
      EXPECT_EQ(err, "");
    } else {
      // Only the beginning is compared, because the session name goes on after its leading s. The
      // newline count then holds the step to one line.
      EXPECT_TRUE(err.starts_with(row.stderr_prefix)) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The seed flag is set only where no file existed; a file that was refused for its size or
    // content leaves it off.
    EXPECT_EQ(access->take_seed_flag(), row.seed_flag);
    EXPECT_EQ(access->known_paths_file(), user_folder() / "known-paths.json");
    std::vector<std::string> expected;
    for (const std::string& p : row.pending) expected.push_back(p.starts_with("@/") ? (root_ / "work" / p.substr(2)).string() : p);
    // Waits for the launch's remembering to finish; the count below could be read too early
    // otherwise.
    access->wait_for_launches();
    const auto existing = std::count_if(expected.begin(), expected.end(), [](const std::string& p) { return fs::exists(p); });
    // In the first row two of the three documents exist, so 0 + 2 are remembered. The missing
    // /d/b.step is still allowed for this run, as the next check shows.
    EXPECT_EQ(access->remembered().size(), row.remembered + static_cast<std::size_t>(existing));
    for (const std::string& p : expected) EXPECT_TRUE(access->is_allowed(p)) << p;
    EXPECT_EQ(queue->take_pending(), expected);
    // The documents wait in the queue until they are taken; nothing is sent to the window during
    // the start.
    EXPECT_THAT(app->events, IsEmpty());

    const auto store = recovery->store();
    EXPECT_EQ(store.has_value(), !row.recovery_blocked);
    if (store) {
      EXPECT_EQ(store->root(), user_folder() / "recovery");
      EXPECT_TRUE(store->session().starts_with("s")) << store->session();
      EXPECT_TRUE(fs::is_directory(store->root() / store->session()));
    }
    EXPECT_EQ(shell.states.has<files::RecentMenu>(), !row.menu_fails);
    EXPECT_EQ(menu_items, row.menu_fails ? 0 : 1);
    if (!row.menu_fails) {
      // The first fill has no recent files, so the submenu gets a single placeholder entry.
      EXPECT_THAT(submenu->specs, ElementsAre(files::MenuEntrySpec{files::MenuEntrySpec::Kind::kItem, "recent_empty",
                                                                   "No Recent Files", false}));
    }
    // Both hooks run once in every row, also after a failed recovery or menu step.
    EXPECT_EQ(services, 1);
    EXPECT_EQ(control, 1);
  }
}

}  // namespace
}  // namespace vantorel::shell::commands
