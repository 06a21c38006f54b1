/*
 * Drives handle_menu_event through a Recorder whose host callbacks count calls and store events
 * instead of touching a window. The cases follow the ways an id can go: forwarded to the page,
 * resolved as a recent file, put to the close guard, or ignored without an event. Grants go to a
 * real PathAccess with no known-paths file set, so remembering a path writes nothing to disk.
 */
#include "shell/files/menu/menu_events.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/files/path_access.hpp"

namespace vantorel::shell::files::menu {
namespace {

struct Recorder {
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> recent = {"/d/first.vtpt", "/d/second.vtasm"};
  bool hold_close = false;
  int close_asked = 0;
  int exits = 0;
  bool emit_fails = false;
  std::ostringstream log;
  PathAccess access;

  // The callbacks capture this, so a Recorder must outlive each host it hands out. Flags such as
  // emit_fails are read when a callback runs and may be set after host().
  MenuEventHost host() {
    MenuEventHost h;
    h.close_requested = [this] {
      ++close_asked;
      return hold_close;
    };
    h.exit_application = [this] { ++exits; };
    h.emit = [this](std::string_view event, std::string payload) -> base::Result<void, std::string> {
      if (emit_fails) return base::Err(std::string("window gone"));
      events.emplace_back(std::string(event), std::move(payload));
      return {};
    };
    h.recent_path = [this](std::uint64_t i) -> std::optional<std::string> {
      if (i < recent.size()) return recent[i];
      return std::nullopt;
    };
    h.access = &access;
    h.log = &log;
    return h;
  }
};

TEST(MenuEvents, ApplicationIdsGoToThePageWithTheirIdOnly) {
  Recorder r;
  for (std::string_view id : {"clear_recent", "about", "report_bug", "recent_empty", "unknown", "Quit"}) {
    handle_menu_event(r.host(), id);
  }
  // Three of the six ids arrive: clear_recent, about and report_bug. "recent_empty" and "unknown"
  // are ignored, and "Quit" neither exits nor is forwarded, since ids match by exact case.
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0], (std::pair<std::string, std::string>{"vantorel://menu", R"({"id":"clear_recent"})"}));
  EXPECT_EQ(r.events[2].second, R"({"id":"report_bug"})");
  EXPECT_EQ(r.exits, 0);
}

TEST(MenuEvents, OpenRecentGrantsTheResolvedFileBeforeForwardingIt) {
  struct Row {
    std::string_view id;
    std::optional<std::string_view> payload;  // none: ignored
  };
  // 18446744073709551615 is the largest 64-bit value, so it parses, finds no entry and goes on
  // without a path; one more overflows and is ignored like a malformed index.
  const Row rows[] = {
      {"open_recent:0", R"({"id":"open_recent:0","path":"/d/first.vtpt"})"},
      {"open_recent:+1", R"({"id":"open_recent:+1","path":"/d/second.vtasm"})"},
      {"open_recent:5", R"({"id":"open_recent:5"})"},
      {"open_recent:18446744073709551615", R"({"id":"open_recent:18446744073709551615"})"},
      {"open_recent:18446744073709551616", std::nullopt},
      {"open_recent:-1", std::nullopt},
      {"open_recent:", std::nullopt},
      {"open_recent:+", std::nullopt},
      {"open_recent:1a", std::nullopt},
      {"open_recent: 1", std::nullopt},
  };
  for (const Row& row : rows) {
    Recorder r;
    handle_menu_event(r.host(), row.id);
    if (!row.payload) {
      EXPECT_TRUE(r.events.empty()) << row.id;
      continue;
    }
    ASSERT_EQ(r.events.size(), 1u) << row.id;
    EXPECT_EQ(r.events[0].second, *row.payload);
  }
  Recorder r;
  handle_menu_event(r.host(), "open_recent:1");
  EXPECT_TRUE(r.access.is_allowed("/d/second.vtasm"));
  EXPECT_EQ(r.access.remembered(), std::vector<std::string>{"/d/second.vtasm"});
  EXPECT_FALSE(r.access.is_allowed("/d/first.vtpt"));
}

TEST(MenuEvents, QuitAsksTheCloseGuardAndExitsOnlyWhenItPasses) {
  Recorder held;
  held.hold_close = true;
  handle_menu_event(held.host(), "quit");
  handle_menu_event(held.host(), "quit");
  EXPECT_EQ(held.close_asked, 2);
  EXPECT_EQ(held.exits, 0);
  EXPECT_TRUE(held.events.empty());  // the guard itself sends close-requested
  Recorder passes;
  handle_menu_event(passes.host(), "quit");
  EXPECT_EQ(passes.exits, 1);
}

TEST(MenuEvents, AFailedEmitIsLoggedAndTheGrantStays) {
  Recorder r;
  r.emit_fails = true;
  handle_menu_event(r.host(), "open_recent:0");
  EXPECT_EQ(r.log.str(), "[vantorel] cannot emit vantorel://menu: window gone\n");
  // The grant comes before the emit, so losing the event does not take it back.
  EXPECT_TRUE(r.access.is_allowed("/d/first.vtpt"));
}

}  // namespace
}  // namespace vantorel::shell::files::menu
