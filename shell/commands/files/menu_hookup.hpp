#pragma once
// The native menu's choices and a second launch's command line, handled
// with what the shell's managed states hold: the close guard for Exit, the
// recent-files list for Open Recent, the path grants, the open-files queue.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/base/shell.hpp"
#include "shell/files/menu/menu_events.hpp"

namespace vantorel::shell::commands::files {

// The handler's host over `shell` (which must outlive it).
shell::files::menu::MenuEventHost menu_event_host(Shell& shell);

// One menu choice: the window's menu calls this with the chosen item's id.
void handle_menu_event(Shell& shell, std::string_view id);

// One second launch: its arguments and working folder, then `focus_main_window`.
void forward_second_launch(Shell& shell, const std::vector<std::string>& arguments, std::string_view working_folder,
                           const std::function<void()>& focus_main_window);

}  // namespace vantorel::shell::commands::files
