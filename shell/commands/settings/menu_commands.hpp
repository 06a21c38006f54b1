#pragma once
// The page's parts of the native menu: its keyboard shortcuts and the Open
// Recent list.
#include <functional>
#include <string>

#include "base/result.hpp"
#include "shell/commands/base/command_call.hpp"
#include "shell/files/menu/accelerators.hpp"
#include "shell/files/recent_menu.hpp"

namespace vantorel::shell::commands {

// The native menu as the commands reach it; the program registers it when it
// built a menu bar. The rebinding runs on the window's thread.
struct NativeMenuAccess {
  std::function<base::Result<void, std::string>(const shell::files::menu::AcceleratorChanges&)> set_accelerators;
};

// The most entries Open Recent shows.
inline constexpr std::size_t kRecentFileLimit = shell::files::kMaxRecentFiles;

namespace bodies {
void set_menu_accelerators(CommandCall& call);
void set_recent_files(CommandCall& call);
}  // namespace bodies

}  // namespace vantorel::shell::commands
