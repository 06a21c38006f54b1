/*
 * Decides whether a close is held so that the page can ask about it, and ends the program when the
 * caller goes on, taking the guard, the page bridge and the app from the shell.
 */
#include "shell/commands/app/close_guard.hpp"

#include <cstdio>
#include <string>

#include "shell/commands/base/states.hpp"

namespace vantorel::shell::commands {

bool emit_close_requested(Shell& shell) {
  const auto guard = shell.states.get<CloseGuard>();
  const auto bridge = shell.states.get<UiBridge>();
  if (!guard || !bridge || !shell.app) return false;
  if (guard->confirmed()) return false;
  if (!bridge->ready()) {
    const auto stopped = shell.states.get<StoppedPageClose>();
    return stopped && stopped->hold && stopped->hold();
  }
  if (!guard->hold_now()) return false;
  // A failed emit lets the close go on, since the page never received the question and could not
  // answer it.
  if (auto sent = shell.app->emit(kCloseRequestedEvent, "{}"); !sent) {
    const std::string line = std::string("[vantorel] cannot emit ") + kCloseRequestedEvent + ": " + sent.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return false;
  }
  return true;
}

void exit_application(Shell& shell) {
  if (!shell.app) return;
  if (!shell.app->request_exit(0)) shell.app->exit_now(0);
}

}  // namespace vantorel::shell::commands
