#pragma once
// The close guard's decision, shared by a close of the main window, an exit
// request without a code, the menu's Quit and the page's request_close.
#include <functional>

#include "shell/commands/base/shell.hpp"

namespace vantorel::shell::commands {

inline constexpr const char* kCloseRequestedEvent = "vantorel://close-requested";

// A close while the page that would ask about unsaved work is gone for good
// (its process ended again soon after a reload): the window asks itself.
// hold() answers true when the close is held (the user reloads the view or
// stays), false when it goes on. Installed by the window.
struct StoppedPageClose {
  std::function<bool()> hold;
};

// True: the close is held and the page was sent "vantorel://close-requested";
// the caller keeps the window open. False: the caller goes on closing.
bool emit_close_requested(Shell& shell);

// Ends the program with code 0 through the event loop (so the exit clean-up
// runs), or at once when the loop cannot take the request.
void exit_application(Shell& shell);

}  // namespace vantorel::shell::commands
