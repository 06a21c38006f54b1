#include "shell/commands/files/menu_hookup.hpp"

#include <gtest/gtest.h>

#include "shell/commands/base/states.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recent_menu.hpp"

namespace vantorel::shell::commands::files {
namespace {

using commands::testing::StandInApp;
using Event = std::pair<std::string, std::string>;

// Lets a RecentMenu exist without a native menu: each call succeeds, and the list of entries is
// empty.
struct NoSubmenu final : shell::files::RecentSubmenu {
  base::Result<std::vector<shell::files::MenuEntryRef>, std::string> entries() override { return std::vector<shell::files::MenuEntryRef>{}; }
  base::Result<void, std::string> remove(shell::files::MenuEntryRef) override { return {}; }
  base::Result<shell::files::MenuEntryRef, std::string> create(const shell::files::MenuEntrySpec&) override {
    return shell::files::MenuEntryRef{};
  }
  base::Result<void, std::string> append(shell::files::MenuEntryRef) override { return {}; }
};

// The guard's clock captures `this` to read `now`, so a fixture has to stay where it was
// constructed; a copy's guard would still read the first one's time.
struct Fixture {
  CloseGuard::Clock::time_point now{};
  std::shared_ptr<StandInApp> app = std::make_shared<StandInApp>();
  std::shared_ptr<UiBridge> bridge = std::make_shared<UiBridge>();
  std::shared_ptr<shell::files::PathAccess> access = std::make_shared<shell::files::PathAccess>();
  Shell shell;
  Fixture() {
    shell.app = app;
    shell.states.manage(bridge);
    shell.states.manage(std::make_shared<CloseGuard>([this] { return now; }));
    shell.states.manage(access);
  }
};

// The requests come at 0, 10 and 21 seconds. The third exits although only 11 seconds have passed
// since the second, so the hold runs from the first request and repeating it does not extend it.
TEST(MenuHookup, ExitIsHeldForThePageForTwentySecondsThenExitsWithZero) {
  Fixture f;
  f.bridge->mark_ready();
  handle_menu_event(f.shell, "quit");
  EXPECT_EQ(f.app->events_copy(), (std::vector<Event>{{"vantorel://close-requested", "{}"}}));
  f.now += std::chrono::seconds(10);
  handle_menu_event(f.shell, "quit");
  EXPECT_TRUE(f.app->exit_requests.empty());
  EXPECT_EQ(f.app->events_copy().size(), 2u);
  f.now += std::chrono::seconds(11);
  handle_menu_event(f.shell, "quit");
  EXPECT_EQ(f.app->exit_requests, std::vector<int>{0});
}

// mark_ready is left out on purpose: with no page to answer, the exit goes through with code 0 and
// no event is emitted.
TEST(MenuHookup, ExitBeforeThePageIsReadyEndsAtOnce) {
  Fixture f;
  handle_menu_event(f.shell, "quit");
  EXPECT_EQ(f.app->exit_requests, std::vector<int>{0});
  EXPECT_TRUE(f.app->events_copy().empty());
}

// Index 1 picks the second of two files and grants only that one. Without a recent menu, or with
// index 5 past the end, the event still goes out, but with no path.
TEST(MenuHookup, OpenRecentResolvesThroughTheStoredListAndGrantsTheFile) {
  Fixture f;
  handle_menu_event(f.shell, "open_recent:0");  // no recent menu registered
  f.shell.states.manage(std::make_shared<shell::files::RecentMenu>(
      std::make_shared<NoSubmenu>(), std::vector<shell::files::RecentFile>{{"/d/a.vtpt", "a"}, {"/d/b.vtpt", "b"}}));
  handle_menu_event(f.shell, "open_recent:1");
  handle_menu_event(f.shell, "open_recent:5");
  EXPECT_EQ(f.app->events_copy(), (std::vector<Event>{{"vantorel://menu", R"({"id":"open_recent:0"})"},
                                                       {"vantorel://menu", R"({"id":"open_recent:1","path":"/d/b.vtpt"})"},
                                                       {"vantorel://menu", R"({"id":"open_recent:5"})"}}));
  EXPECT_TRUE(f.access->is_allowed("/d/b.vtpt"));
  EXPECT_FALSE(f.access->is_allowed("/d/a.vtpt"));
}

// The relative a.vtpt is resolved against /w and waits in the queue, while neither the program
// name nor "-x" is queued. Once take_pending has been called, the next launch's file goes out as
// an event instead, which is why the event list holds only b.vtdrw.
TEST(MenuHookup, SecondLaunchGrantsQueuesAndFocuses) {
  Fixture f;
  auto queue = std::make_shared<shell::files::OpenFilesQueue>();
  f.shell.states.manage(queue);
  int focused = 0;
  forward_second_launch(f.shell, {"vantorel-desktop", "a.vtpt", "-x"}, "/w", [&] { ++focused; });
  EXPECT_EQ(focused, 1);
  EXPECT_TRUE(f.access->is_allowed("/w/a.vtpt"));
  EXPECT_EQ(queue->take_pending(), std::vector<std::string>{"/w/a.vtpt"});
  forward_second_launch(f.shell, {"vantorel-desktop", "/w/b.vtdrw"}, "/w", [&] { ++focused; });
  EXPECT_EQ(f.app->events_copy(), (std::vector<Event>{{"vantorel://open-files", R"({"paths":["/w/b.vtdrw"]})"}}));
}

}  // namespace
}  // namespace vantorel::shell::commands::files
