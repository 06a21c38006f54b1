#pragma once
// The close guard's decision, shared by a close of the main window, an exit
// request without a code, the menu's Quit and the page's request_close.
#include "shell/commands/shell.hpp"

namespace vantorel::shell::commands {

inline constexpr const char* kCloseRequestedEvent = "vantorel://close-requested";

// True: the close is held and the page was sent "vantorel://close-requested";
// the caller keeps the window open. False: the caller goes on closing.
bool emit_close_requested(Shell& shell);

// Ends the program with code 0 through the event loop (so the exit clean-up
// runs), or at once when the loop cannot take the request.
void exit_application(Shell& shell);

}  // namespace vantorel::shell::commands
