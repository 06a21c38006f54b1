#include "shell/commands/app/close_guard.hpp"

#include <gtest/gtest.h>

#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands {
namespace {

using namespace std::chrono_literals;
using testing::StandInApp;

// The guard's clock captures this object's address, so a Fixture has to stay where it was built:
// the guard of a copy would still read the original's now.
struct Fixture {
  CloseGuard::Clock::time_point now{};
  std::shared_ptr<StandInApp> app = std::make_shared<StandInApp>();
  std::shared_ptr<UiBridge> bridge = std::make_shared<UiBridge>();
  std::shared_ptr<CloseGuard> guard = std::make_shared<CloseGuard>([this] { return now; });
  Shell shell;
  Fixture() {
    shell.app = app;
    shell.states.manage(bridge);
    shell.states.manage(guard);
  }
  std::size_t events() const { return app->events.size(); }
};

TEST(CloseGuard, PassesWhileThePageIsNotReady) {
  Fixture f;
  // No mark_ready and no StoppedPageClose: there is nobody to ask, so the close passes and no wait
  // begins.
  EXPECT_FALSE(emit_close_requested(f.shell));
  EXPECT_EQ(f.events(), 0u);
  EXPECT_FALSE(f.guard->requested_at().has_value());
}

TEST(CloseGuard, AsksTheWindowWhileThePageIsGoneUnlessTheCloseWasConfirmed) {
  Fixture f;
  int asked = 0;
  bool hold = true;
  // The bridge is not ready here, so the callback is asked and its answer becomes the result.
  f.shell.states.manage(std::make_shared<StoppedPageClose>(StoppedPageClose{[&] {
    ++asked;
    return hold;
  }}));
  EXPECT_TRUE(emit_close_requested(f.shell));
  hold = false;
  EXPECT_FALSE(emit_close_requested(f.shell));
  // A confirmed close is let through before the callback is reached, which is why asked stays at 2
  // after three requests.
  f.guard->confirm();
  EXPECT_FALSE(emit_close_requested(f.shell));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(f.events(), 0u);
}

TEST(CloseGuard, HoldsForTwentySecondsFromTheFirstHeldRequest) {
  Fixture f;
  f.bridge->mark_ready();
  const auto t = f.now;
  struct Step {
    std::chrono::nanoseconds at;
    bool held;
  };
  // The limit is inclusive: at exactly 20 s the close is still held, and one nanosecond later it
  // passes.
  const Step steps[] = {{0s, true}, {5s, true}, {20s, true}, {20s + 1ns, false}};
  std::size_t expected_events = 0;
  for (const Step& step : steps) {
    f.now = t + step.at;
    EXPECT_EQ(emit_close_requested(f.shell), step.held) << step.at.count();
    if (step.held) ++expected_events;
    EXPECT_EQ(f.events(), expected_events);
    // Repeated requests do not restart the wait; the start stays at t even after the step that
    // passed.
    EXPECT_EQ(f.guard->requested_at(), t);
  }
  EXPECT_EQ(f.app->events.front(), (std::pair<std::string, std::string>{"vantorel://close-requested", "{}"}));
}

TEST(CloseGuard, CancelStartsANewWaitAndConfirmPassesEverything) {
  Fixture f;
  f.bridge->mark_ready();
  const auto t = f.now;
  EXPECT_TRUE(emit_close_requested(f.shell));
  f.guard->cancel();
  // 30 s is past the first wait's limit, so a hold here shows that cancel cleared the old start.
  f.now = t + 30s;
  EXPECT_TRUE(emit_close_requested(f.shell));
  EXPECT_EQ(f.guard->requested_at(), t + 30s);
  f.guard->confirm();
  EXPECT_FALSE(emit_close_requested(f.shell));
  EXPECT_EQ(f.events(), 2u);
}

TEST(CloseGuard, AnEventThatCannotBeSentLetsTheClosePass) {
  Fixture f;
  f.bridge->mark_ready();
  // A page that never got the question could not answer it, so a failed emit must not hold the
  // window open.
  f.app->refuse_emits = true;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(emit_close_requested(f.shell));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[vantorel] cannot emit vantorel://close-requested: the window is gone\n");
}

TEST(CloseGuard, CommandsAnswerAndExitWithCodeZero) {
  Fixture f;
  auto run = [&](const char* name) {
    auto answer = std::make_shared<testing::Answer>();
    EXPECT_TRUE(dispatch(f.shell, testing::make_invocation(name, base::json::Map{}, answer)));
    EXPECT_TRUE(answer->done && answer->ok);
    return answer->json;
  };
  // Not ready: request_close answers false and exits.
  EXPECT_EQ(run("request_close"), "false");
  EXPECT_EQ(f.app->exit_requests, std::vector<int>{0});
  f.bridge->mark_ready();
  // Now the page is asked and the close held, so the exit list still has its one entry.
  EXPECT_EQ(run("request_close"), "true");
  EXPECT_EQ(f.app->exit_requests.size(), 1u);
  EXPECT_EQ(run("cancel_close"), "null");
  EXPECT_FALSE(f.guard->requested_at().has_value());
  EXPECT_EQ(run("cancel_close"), "null");
  EXPECT_FALSE(f.guard->answered().has_value());
  EXPECT_EQ(run("confirm_close"), "null");
  EXPECT_TRUE(f.guard->confirmed());
  // Without an `answered` argument the guard records no revisions, which differs from an empty set
  // of them.
  EXPECT_FALSE(f.guard->answered().has_value());
  EXPECT_EQ(f.app->exit_requests, (std::vector<int>{0, 0}));
  // The revisions the page's answers cover reach the guard.
  auto answer = std::make_shared<testing::Answer>();
  EXPECT_TRUE(dispatch(f.shell, testing::make_invocation(
                                    "confirm_close",
                                    base::json::Map{{"answered", base::json::parse(R"({"m1":3,"m2":0})").value()}},
                                    answer)));
  EXPECT_TRUE(answer->done && answer->ok);
  EXPECT_EQ(f.guard->answered(), (CloseGuard::Revisions{{"m1", 3}, {"m2", 0}}));
  EXPECT_EQ(f.app->exit_requests, (std::vector<int>{0, 0, 0}));
  // A loop that no longer takes requests: the process ends at once.
  f.app->loop_running = false;
  EXPECT_THROW(run("confirm_close"), testing::ExitCalled);
}

}  // namespace
}  // namespace vantorel::shell::commands
