#pragma once
// The shell's start-up inside the running program: called once on the main
// thread when the window exists and before the event loop runs. It loads
// the remembered grants, queues the documents of the command line, sends
// the store's background changes to the page, creates this run's recovery
// folder, fills the Open Recent submenu, and hands over to the service and
// control start-up. A failing step writes one line to standard error and
// leaves only its own feature off; the start goes on.
//
// The states it fills (PathAccess, OpenFilesQueue, RecoveryState,
// VantorelState) are registered before it runs; a missing one only skips
// its step. It registers RecentMenu when the menu could be filled.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/commands/base/shell.hpp"
#include "shell/files/recent_menu.hpp"

namespace vantorel::shell::commands {

struct SetupHooks {
  // The program's arguments as started (the first names the program).
  std::vector<std::string> argv;
  // Builds the native menu, installs it as the window's menu bar and
  // answers its Open Recent submenu; the error ends the menu step. Empty:
  // this program has no native menu.
  std::function<base::Result<std::shared_ptr<::vantorel::shell::files::RecentSubmenu>, std::string>()> build_native_menu;
  // Runs after RecentMenu is registered: the menu's item table and its
  // event handler.
  std::function<void(Shell&)> register_menu_items;
  // The service start-up (configuration, account, updates, version check).
  std::function<void(Shell&)> start_services;
  // The control server; logs its own lines and registers its state, e.g.
  //   [](Shell& s) { if (auto c = control::ControlServer::start(s)) s.states.manage(c); }
  std::function<void(Shell&)> start_control;
};

void plugin_setup(Shell& shell, const SetupHooks& hooks);

}  // namespace vantorel::shell::commands
