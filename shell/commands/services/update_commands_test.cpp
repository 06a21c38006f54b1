#include "shell/commands/services/update_commands.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "base/json/json.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/menu/menu_table.hpp"
#include "shell/update/testing/update_fixtures.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands::services {
namespace {

namespace json = base::json;
using commands::testing::Answer;

// Sends a command by name and waits for its reply, since checks and installs answer from a task.
// 500 rounds of 10 ms give up after about five seconds, and the failure then names the command
// instead of hanging the test.
Answer call(Shell& shell, const std::string& name) {
  auto answer = std::make_shared<Answer>();
  EXPECT_TRUE(dispatch(shell, commands::testing::make_invocation(name, json::Map{}, answer)));
  for (int i = 0; i < 500 && !answer->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(answer->done) << name;
  return *answer;
}

TEST(UpdateCommands, WithoutAFeedStatusIsDisabledAndChecksAndInstallsAreNotConfigured) {
  Shell shell;
  shell.app = std::make_shared<commands::testing::StandInApp>();
  shell.app_version = "0.5.2";
  std::ostringstream log;
  // Default settings carry no feed address, which is what makes the service count as not
  // configured.
  shell.states.manage(std::make_shared<update::Updates>(update::UpdateSettings{}, log));
  const Answer status = call(shell, "update_status");
  EXPECT_EQ(status.json, R"({"enabled":false,"currentVersion":"0.5.2"})");
  for (const char* name : {"update_check", "update_install"}) {
    const Answer refused = call(shell, name);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"({"code":"not_configured","message":"Updates are not configured in this build."})");
  }
}

TEST(UpdateCommands, WithoutTheUpdateStateTheCommandsAreRefusedByName) {
  Shell shell;
  const Answer refused = call(shell, "update_status");
  EXPECT_FALSE(refused.ok);
  // The refusal is a bare JSON string and not an object with a code, because it comes from
  // dispatch before the command's own code runs.
  EXPECT_EQ(refused.json, R"("state `updates` of command `update_status` is not registered in this program")");
}

// A release feed on 127.0.0.1 that offers one version (no package: these
// tests only check).
class Feed {
 public:
  explicit Feed(std::string version) {
    // `version` is captured by value: the handler runs on the server's thread after the
    // constructor's parameter is gone.
    server_.Get("/latest.json", [version](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":")" + version +
                          R"(","platforms":{"linux-x86_64":{"url":"http://127.0.0.1:9/pkg.tar.gz","signature":"c2ln"}}})",
                      "application/json");
    });
    // The system picks a free port. Binding comes before the thread starts, so port_ is set for
    // url(), and the wait below makes sure that the server is running before the first request or
    // stop().
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return, and only then can join() finish. Destroying a thread
  // that was not joined would end the test program.
  ~Feed() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Keeps the changes in order, so a test can tell one call with the right value from several calls
// that end in it.
struct RecordingMenu : ::vantorel::shell::files::menu::MenuItems {
  std::vector<std::pair<std::string, bool>> changes;
  base::Result<bool, std::string> set_enabled(std::string_view id, bool enabled) override {
    changes.emplace_back(std::string(id), enabled);
    return true;
  }
};

struct ServiceFixture {
  // Declared first and so destroyed last: the folder outlasts the shell that works in it.
  update::testing::TempFolder dir;
  update::testing::Signer signer;
  Shell shell;
  std::shared_ptr<commands::testing::StandInApp> app = std::make_shared<commands::testing::StandInApp>();
  std::shared_ptr<RecordingMenu> menu = std::make_shared<RecordingMenu>();
  ServiceFixture() {
    shell.app = app;
    shell.app_version = "0.5.2";
    // The conversion to the base type matters, because start_updates asks the states for MenuItems
    // and not for RecordingMenu.
    shell.states.manage(std::shared_ptr<::vantorel::shell::files::menu::MenuItems>(menu));
  }
  void start(const std::optional<std::string>& feed) {
    UpdateStart start;
    start.public_key = signer.public_key_setting();
    start.install_folder = dir.path() / "install";
    // Replaces the default of eight seconds, so the check starts at once.
    start.first_check_delay = std::chrono::milliseconds(0);
    start_updates(shell, feed, dir.path(), start);
  }
};

TEST(UpdateService, TheStartRegistersTheStateSetsTheMenuItemAndChecksInTheBackgroundOnlyWithAFeed) {
  {
    ServiceFixture f;
    f.start(std::nullopt);
    ASSERT_NE(f.shell.states.get<update::Updates>(), nullptr);
    EXPECT_FALSE(f.shell.states.get<update::Updates>()->configured());
    EXPECT_EQ(f.menu->changes, (std::vector<std::pair<std::string, bool>>{{"check_updates", false}}));
    // Nothing announces a check that did not happen, so an unwanted one gets 200 ms to leave a
    // trace, either a state file or an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "update-state.json"));
    EXPECT_TRUE(f.app->events_copy().empty());
  }
  ServiceFixture f;
  Feed feed("0.6.0");
  f.start(feed.url());
  EXPECT_EQ(f.menu->changes, (std::vector<std::pair<std::string, bool>>{{"check_updates", true}}));
  for (int i = 0; i < 500 && f.app->events_copy().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto events = f.app->events_copy();
  // An ASSERT, since the next lines index the first event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "vantorel://update-available");
  EXPECT_EQ(events[0].second, R"({"version":"0.6.0","currentVersion":"0.5.2","installable":true})");
  EXPECT_TRUE(std::filesystem::exists(f.dir.path() / "update-state.json"));
}

TEST(UpdateService, TheBackgroundCheckLogsItsOutcomeAndTellsThePageOnlyOfAnUpdate) {
  // One run of the check: what the feed offers, whether the app refuses events, how the log must
  // begin and how many events must arrive.
  struct Row {
    const char* offered;  // none: the feed does not answer
    bool refuse_emits;
    const char* log;
    std::size_t events;
  };
  const Row rows[] = {
      {"0.6.0", false, "[updates] 0.6.0 is available (running 0.5.2)\n", 1},
      {"0.6.0", true,
       "[updates] 0.6.0 is available (running 0.5.2)\n"
       "[updates] cannot emit vantorel://update-available: the window is gone\n",
       0},
      {"0.5.2", false, "[updates] up to date\n", 0},
      {nullptr, false, "[updates] background check failed: cannot check for updates: ", 0},
  };
  for (const Row& row : rows) {
    ServiceFixture f;
    f.app->refuse_emits = row.refuse_emits;
    std::optional<Feed> feed;
    // Built in place because a Feed can be neither copied nor moved. A row without a version
    // starts no server.
    if (row.offered) feed.emplace(row.offered);
    update::UpdateSettings settings;
    settings.feed_url = feed ? feed->url() : "http://127.0.0.1:9/latest.json";
    settings.public_key = f.signer.public_key_setting();
    settings.current_version = "0.5.2";
    std::ostringstream ignored;
    // Registered by hand and not through f.start, so no background task runs beside the direct
    // call and the outcome lands in `log`.
    f.shell.states.manage(std::make_shared<update::Updates>(std::move(settings), ignored));
    std::ostringstream log;
    background_update_check(f.shell, std::chrono::milliseconds(0), log);
    // Only the beginning is compared, because the last row leaves out the reason for the failed
    // connection.
    EXPECT_TRUE(log.str().starts_with(row.log)) << log.str();
    EXPECT_EQ(f.app->events_copy().size(), row.events) << row.log;
  }
}

}  // namespace
}  // namespace vantorel::shell::commands::services
