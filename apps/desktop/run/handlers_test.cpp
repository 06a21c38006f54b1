#include "apps/desktop/run/handlers.hpp"

#include <gtest/gtest.h>

#include "shell/commands/base/states.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::apps::desktop::run {
namespace {

namespace commands = shell::commands;

struct StandInApp final : commands::AppHandle {
  std::vector<std::string> events;
  base::Result<void, std::string> emit(std::string_view event, std::string) override {
    events.emplace_back(event);
    return {};
  }
  bool request_exit(int) override { return true; }
  [[noreturn]] void exit_now(int) override { std::abort(); }
};

struct Program {
  commands::Shell shell;
  std::shared_ptr<StandInApp> app = std::make_shared<StandInApp>();
  Program() {
    shell.app = app;
    shell.states.manage(std::make_shared<commands::UiBridge>());
    shell.states.manage(std::make_shared<commands::CloseGuard>());
    shell.states.manage(std::make_shared<shell::files::PathAccess>());
  }
  shell::files::PathAccess& access() { return *shell.states.get<shell::files::PathAccess>(); }
};

TEST(Drops, GrantDocumentsOnlyAndNeverHoldAnything) {
  Program p;
  const std::vector<std::string> dropped = {"/d/Part.VTPT", "/d/Bracket.step", "/d/asm.vtasm", "/d/notes.txt",
                                            "/d/Parts", "/d/.vtpt", "/d/Old.step"};
  EXPECT_FALSE(on_window_event(p.shell, FilesDropped{dropped}));
  for (const auto* granted : {"/d/Part.VTPT", "/d/Bracket.step", "/d/asm.vtasm", "/d/Old.step"})
    EXPECT_TRUE(p.access().is_allowed(granted)) << granted;
  for (const auto* refused : {"/d/notes.txt", "/d/Parts", "/d/.vtpt"}) EXPECT_FALSE(p.access().is_allowed(refused)) << refused;
  EXPECT_TRUE(p.app->events.empty());
}

TEST(Closes, OnlyTheMainWindowAsksTheGuardAndOnlyExitsWithoutACode) {
  Program p;
  EXPECT_FALSE(on_window_event(p.shell, CloseRequested{"main"}));  // page not ready
  p.shell.states.get<commands::UiBridge>()->mark_ready();
  ExitCleanups cleanups;
  EXPECT_FALSE(on_window_event(p.shell, CloseRequested{"other"}));
  EXPECT_FALSE(on_run_event(p.shell, cleanups, ExitRequested{0}));
  EXPECT_FALSE(on_run_event(p.shell, cleanups, ExitRequested{kRestartCode}));
  EXPECT_TRUE(p.app->events.empty());
  EXPECT_TRUE(on_window_event(p.shell, CloseRequested{"main"}));
  EXPECT_TRUE(on_run_event(p.shell, cleanups, ExitRequested{std::nullopt}));
  EXPECT_EQ(p.app->events, (std::vector<std::string>{"vantorel://close-requested", "vantorel://close-requested"}));
}

TEST(ExitCleanups, RunOnceInOrderAndHearWhetherTheExitWasClean) {
  Program p;
  ExitCleanups cleanups;
  std::vector<std::string> ran;
  cleanups.add([&](ExitKind) { ran.push_back("control.json"); });
  cleanups.add([&](ExitKind kind) {
    if (kind == ExitKind::kClean) ran.push_back("recovery folder");
  });
  EXPECT_FALSE(on_run_event(p.shell, cleanups, Exiting{ExitKind::kSignal}));
  EXPECT_EQ(ran, (std::vector<std::string>{"control.json"}));
  on_run_event(p.shell, cleanups, Exiting{ExitKind::kClean});
  EXPECT_EQ(ran.size(), 1u);  // each ran once
}

}  // namespace
}  // namespace vantorel::apps::desktop::run
