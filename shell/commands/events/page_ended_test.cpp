// A page whose process ended: the bridge refuses at once, the shell keeps
// the unsaved work from its own store, and a second end soon after a reload
// is left ended with its work kept past the exit.
#include "shell/commands/events/page_ended.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json/json.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/store/model_store.hpp"
#include "core/part/part_document.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/testing/session_fixture.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands {
namespace {

namespace fs = std::filesystem;
namespace doc = core::document;
namespace json = base::json;
using namespace std::chrono_literals;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Fixture : testing::SessionFixture {
  std::shared_ptr<UiBridge> bridge = std::make_shared<UiBridge>();
  Fixture() : SessionFixture("page-ended") { shell.states.manage(bridge); }
};

TEST(PageEnded, RefusesAtOnceAndKeepsTheUnsavedWorkFromTheShellsStore) {
  Fixture f;
  f.add_part("m1", 7, std::nullopt);  // never saved
  f.add_part("m2", 4, 4);             // saved and unchanged
  f.add_part("m3", 9, 5);             // changed since its save
  f.bridge->mark_ready();
  // A request waiting for the page when it ends gets its answer now, not at its time-out.
  std::optional<UiAnswer> waited;
  std::thread waiter([&] {
    waited = f.bridge->request([](const std::string&, std::string) -> base::Result<void, std::string> { return {}; },
                               "fit", json::Value(json::Map{}), 30s);
  });
  while (f.bridge->pending_count() == 0) std::this_thread::sleep_for(1ms);

  PageRestarts restarts;
  const auto t0 = PageRestarts::Clock::now();
  const PageEnded ended = on_page_ended(f.shell, restarts, "crashed", t0);
  waiter.join();
  ASSERT_TRUE(waited.has_value());
  ASSERT_FALSE(*waited);
  EXPECT_EQ(waited->error().code, "ui_unavailable");
  EXPECT_FALSE(f.bridge->ready());
  auto refused = f.bridge->request([](const std::string&, std::string) -> base::Result<void, std::string> { return {}; },
                                   "fit", json::Value(json::Map{}), 30s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the Vantorel window is not ready yet");

  EXPECT_TRUE(ended.reload);
  ASSERT_EQ(ended.kept.kept.size(), 2u);
  EXPECT_EQ(ended.kept.kept[0].model_id, "m1");
  EXPECT_EQ(ended.kept.kept[1].model_id, "m3");
  EXPECT_TRUE(ended.kept.failures.empty());
  const auto record = doc::read_recovery_entry(read_file(f.session() / "m3.json"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->revision, 9u);
  EXPECT_TRUE(fs::exists(f.session() / "m3.vtpt"));
  EXPECT_FALSE(fs::exists(f.session() / "m2.json"));
  EXPECT_NE(ended.line.find("2 model(s) with unsaved changes kept"), std::string::npos) << ended.line;
  // The page is reloaded and takes the models back: a clean exit after it asked clears the session.
  EXPECT_TRUE(f.recovery->kept_after_exit().empty());

  // A second end within the minute: no reload, and the work outlives a clean exit.
  f.bridge->mark_ready();
  const PageEnded again = on_page_ended(f.shell, restarts, "crashed", t0 + 30s);
  EXPECT_FALSE(again.reload);
  EXPECT_FALSE(f.bridge->ready());
  EXPECT_NE(again.line.find("not reloaded"), std::string::npos) << again.line;
  EXPECT_EQ(f.recovery->kept_after_exit(), (std::vector<std::string>{"m1", "m3"}));
  const std::string notice = page_not_restarted_html("webshell://localhost/index.html?restarted", "webshell://localhost/x?quit");
  EXPECT_NE(notice.find("twice within a minute"), std::string::npos);
  EXPECT_NE(notice.find("href=\"webshell://localhost/index.html?restarted\""), std::string::npos);
  EXPECT_NE(notice.find("href=\"webshell://localhost/x?quit\""), std::string::npos);
  EXPECT_EQ(stopped_page_close_question(1).message, "1 model has unsaved changes.");
  EXPECT_EQ(stopped_page_close_question(2).message, "2 models have unsaved changes.");
  fs::create_directories(f.session() / "leftover");
  files::clear_session_at_clean_exit(*f.recovery);
  EXPECT_TRUE(fs::exists(f.session() / "m1.vtpt"));
  EXPECT_TRUE(fs::exists(f.session() / "m3.json"));
  EXPECT_FALSE(fs::exists(f.session() / "leftover"));
  // The next run lists the kept work as kept at quit, not as left by a crash.
  const auto next = f.recovery->store()->root();
  const auto listed = doc::RecoveryStore(next, "s9999999999999-1").list_recoverable();
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& entry : listed) EXPECT_EQ(entry.kept_at_quit, std::optional(true)) << entry.id;
}

TEST(PageEnded, ReloadsAgainOnceAMinuteHasPassed) {
  PageRestarts restarts;
  const auto t0 = PageRestarts::Clock::now();
  EXPECT_TRUE(restarts.reload_now(t0));
  EXPECT_FALSE(restarts.reload_now(t0 + 59s));
  EXPECT_TRUE(restarts.reload_now(t0 + 61s));
  EXPECT_FALSE(restarts.reload_now(t0 + 61s + 1s));
}

TEST(PageEnded, ACleanExitWithNothingKeptRemovesTheSessionFolder) {
  Fixture f;
  f.add_part("m1", 3, std::nullopt);
  ASSERT_TRUE(files::keep_unsaved_work(f.shell, "m1", false));
  ASSERT_TRUE(fs::exists(f.session() / "m1.vtpt"));
  files::clear_session_at_clean_exit(*f.recovery);
  EXPECT_FALSE(fs::exists(f.session()));
}

}  // namespace
}  // namespace vantorel::shell::commands
