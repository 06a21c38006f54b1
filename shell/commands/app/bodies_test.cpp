#include "shell/commands/app/bodies.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
using testing::Answer;

// Keeps its own pointers to the bridge and the path access, so a test inspects the very objects
// the commands use. It registers three states and no CloseGuard, which a test of the closing
// commands would have to add.
struct Fixture {
  Shell shell;
  std::shared_ptr<UiBridge> bridge = std::make_shared<UiBridge>();
  std::shared_ptr<files::PathAccess> access = std::make_shared<files::PathAccess>();
  Fixture() {
    shell.app = std::make_shared<testing::StandInApp>();
    shell.app_version = "0.5.2";
    shell.states.manage(std::make_shared<VantorelState>(
        VantorelState{std::make_shared<core::document::ModelStore>(kernel::adapter::make_kernel())}));
    shell.states.manage(bridge);
    shell.states.manage(access);
  }
  Answer run(const char* name, const char* payload = "{}") {
    // Shared with the invocation, which fills it in when the command replies.
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(dispatch(shell, testing::make_invocation(name, json::parse(payload).value(), answer)));
    // The answer must be there as soon as dispatch returns, so this helper fits synchronous
    // commands only.
    EXPECT_TRUE(answer->done) << name;
    return *answer;
  }
};

TEST(BackendInfo, NamesTheKernelAndTheVersion) {
  Fixture f;
  const Answer a = f.run("backend_info");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, R"({"kernel":"vantorel-kernel","appVersion":"0.5.2"})");
}

TEST(StartupArgs, SplitsVantorelOpenAtColonsAndGrantsEachPath) {
  struct Row {
    const char* value;  // nullptr: unset
    const char* open;
  };
  // Unset and empty both give no paths, and doubled or trailing colons add none. A drive letter's
  // colon splits like any other. The byte 0xFF never occurs in UTF-8, so that row loses its whole
  // value.
  const Row rows[] = {
      {nullptr, "[]"},
      {"", "[]"},
      {"/a/b.vtpt::/c d/e.step:", R"(["/a/b.vtpt","/c d/e.step"])"},
      {"C:\\parts\\a.vtpt", R"(["C","\\parts\\a.vtpt"])"},
      {"\xff/bad.vtpt", "[]"},
  };
  for (const Row& row : rows) {
    // A new fixture for each row, so that no grant carries over to the next.
    Fixture f;
    if (row.value) {
      ::setenv("VANTOREL_OPEN", row.value, 1);
    } else {
      ::unsetenv("VANTOREL_OPEN");
    }
    const Answer a = f.run("startup_args");
    EXPECT_EQ(a.json, std::string(R"({"open":)") + row.open + R"(,"capture":null})") << (row.value ? row.value : "unset");
  }
  Fixture f;
  ::setenv("VANTOREL_OPEN", "/a/b.vtpt:relative.vtpt", 1);
  f.run("startup_args");
  EXPECT_TRUE(f.access->is_allowed("/a/b.vtpt"));
  // The grant covers the listed file, not its folder: a neighbour in /a stays refused.
  EXPECT_FALSE(f.access->is_allowed("/a/c.vtpt"));
  ::unsetenv("VANTOREL_OPEN");
}

TEST(LogMessage, KeepsCollapsedErrorLinesAndEscapesTheLogLine) {
  Fixture f;
  // Errors kept by an earlier test in the same process would otherwise show up in the final
  // comparison.
  clear_recent_ui_errors();
  ::testing::internal::CaptureStderr();
  // The JSON parser turns the escapes into a real no-break space, tab and newline. Collapsing
  // makes them single spaces and trims the ends, leaving "disk full now"; the upper-case level
  // still counts as an error.
  EXPECT_EQ(f.run("log_message", R"({"level":"ERROR","message":"  disk \u00a0 full\t now\n"})").json, "null");
  // Nothing but white space: the line is logged, yet no empty entry is kept.
  f.run("log_message", R"({"level":"error","message":" \n\u3000 "})");
  f.run("log_message", R"({"level":"warn","message":"ignored"})");
  // The newline, escape and delete characters must come out as visible escapes, so the text after
  // the newline cannot begin a log line of its own.
  f.run("log_message", R"({"level":"info","message":"[ok]\n[control] forged\u001b[2J\u007f"})");
  // In each expected line a doubled backslash stands for an escape in the log, and the final \n is
  // the real line end. The no-break space and U+3000 appear as their plain UTF-8 bytes.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ui:ERROR]   disk \xc2\xa0 full\\t now\\n\n"
            "[ui:error]  \\n\xe3\x80\x80 \n"
            "[ui:warn] ignored\n"
            "[ui:info] [ok]\\n[control] forged\\u001b[2J\\u007f\n");
  EXPECT_EQ(recent_ui_errors(), std::vector<std::string>{"disk full now"});
}

TEST(LogMessage, KeepsTheLastFiftyErrors) {
  Fixture f;
  clear_recent_ui_errors();
  ::testing::internal::CaptureStderr();
  // Sixty messages against a limit of fifty push out the ten oldest, e0 to e9.
  for (int i = 0; i < 60; ++i) {
    const std::string payload = R"({"level":"error","message":"e)" + std::to_string(i) + "\"}";
    f.run("log_message", payload.c_str());
  }
  ::testing::internal::GetCapturedStderr();
  const auto kept = recent_ui_errors();
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.front(), "e10");
  EXPECT_EQ(kept.back(), "e59");
}

TEST(DebugWritePng, IsAlwaysRefusedInThisBuild) {
  Fixture f;
  const Answer a = f.run("debug_write_png", R"({"path":"/tmp/x.png","dataUrl":"data:"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, R"({"code":"unsupported","message":"debug_write_png is only available in debug builds"})");
}

TEST(ControlInfo, ReportsTheServerOnlyWhenItRuns) {
  Fixture f;
  const json::Value off = json::parse(f.run("control_info").json).value();
  EXPECT_EQ(*off.find("available"), json::Value(false));
  EXPECT_EQ(*off.find("connectedClients"), json::Value(0));
  f.shell.control_clients = [] { return std::optional<std::size_t>(3); };
  const std::string on = f.run("control_info").json;
  // Compares only up to mcpCommand, whose value depends on whether a server is found on the
  // machine running the test.
  EXPECT_TRUE(on.starts_with(R"({"available":true,"connectedClients":3,"mcpCommand":)")) << on;
}

TEST(UiResponse, ResolvesTheWaitingRequestOnce) {
  Fixture f;
  f.run("ui_ready");
  // A second ui_ready must be harmless and leave the bridge ready.
  f.run("ui_ready");
  EXPECT_TRUE(f.bridge->ready());
  struct Row {
    const char* answer;  // payload of ui_response without requestId
    const char* outcome;
  };
  // The second row sends both a result and an error with ok true, and the result wins. In the last
  // row the result is ignored, and the null opIndex and the unknown member vanish from the error.
  const Row rows[] = {
      {R"("ok":true)", "ok null"},
      {R"("ok":true,"result":{"a":1},"error":{"code":"x","message":"y"})", R"(ok {"a":1})"},
      {R"("ok":false)", R"(err {"code":"internal","message":"UI reported an unknown error"})"},
      {R"("ok":false,"result":5,"error":{"code":"bad","message":"m","opIndex":null,"extra":1})",
       R"(err {"code":"bad","message":"m"})"},
  };
  for (const Row& row : rows) {
    std::string outcome;
    std::thread waiter([&] {
      const auto emit = [](const std::string&, std::string) -> base::Result<void, std::string> { return {}; };
      auto got = f.bridge->request(emit, "fit", json::Map{}, std::chrono::seconds(30));
      outcome = got ? "ok " + json::to_text(*got) : "err " + json::to_text(control_error_value(got.error()));
    });
    while (f.bridge->pending_count() == 0) std::this_thread::yield();
    // The id the request took is the highest so far: answer a stranger first.
    EXPECT_EQ(f.run("ui_response", R"({"requestId":999,"ok":true})").json, "null");
    // Keeps step with the ids the bridge gives out: the first row answers request 1, the second
    // request 2. Each row must therefore make exactly one request.
    static std::uint64_t id = 0;
    ++id;
    const std::string payload = "{\"requestId\":" + std::to_string(id) + "," + row.answer + "}";
    EXPECT_EQ(f.run("ui_response", payload.c_str()).json, "null");
    // The waiter writes `outcome`, so it must have finished before the test reads it.
    waiter.join();
    EXPECT_EQ(outcome, row.outcome) << row.answer;
    EXPECT_EQ(f.run("ui_response", payload.c_str()).json, "null");  // twice: nothing waits any more
    EXPECT_EQ(f.bridge->pending_count(), 0u);
  }
}

}  // namespace
}  // namespace vantorel::shell::commands

namespace vantorel::shell::commands {
namespace {

TEST(AboutAndSupport, AppInfoHasFiveMembersInOrderAndSupportOpensAMail) {
  Fixture f;
  f.shell.product_name = "Vantorel";
  f.shell.build_commit = "8ee423849";
  f.shell.build_date = "2026-10-23";
  f.shell.support_email = "help@example.test";
  EXPECT_EQ(f.run("app_info").json,
            R"({"name":"Vantorel","version":"0.5.2","kernel":"vantorel-kernel","commit":"8ee423849","buildDate":"2026-10-23"})");
  // The cast holds because Fixture always installs a StandInApp.
  auto& app = static_cast<testing::StandInApp&>(*f.shell.app);
  EXPECT_EQ(f.run("contact_support").json, "null");
  EXPECT_EQ(app.opened, std::vector<std::string>{"mailto:help@example.test"});
  app.refuse_links = true;
  const auto refused = f.run("contact_support");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"({"code":"mail","message":"cannot open the mail app: no handler for mailto"})");
}

}  // namespace
}  // namespace vantorel::shell::commands
