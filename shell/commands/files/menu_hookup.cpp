/*
 * Connects the menu and second-launch handlers of shell::files to one Shell, by filling a host
 * struct with callbacks and plain pointers for each call. What the handlers need is looked up in
 * the shell's states, and events for the page go out through shell.app.
 */
#include "shell/commands/files/menu_hookup.hpp"

#include "shell/commands/app/close_guard.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recent_menu.hpp"
#include "shell/files/second_launch.hpp"

namespace vantorel::shell::commands::files {

namespace fm = shell::files::menu;

// The callbacks hold `shell` by reference and look up the recent menu when called, so one
// registered later is still found; only `access` is fixed when the host is built.
fm::MenuEventHost menu_event_host(Shell& shell) {
  fm::MenuEventHost host;
  host.close_requested = [&shell] { return emit_close_requested(shell); };
  host.exit_application = [&shell] { exit_application(shell); };
  host.emit = [&shell](std::string_view event, std::string payload) -> base::Result<void, std::string> {
    if (!shell.app) return base::Err(std::string("no window"));
    return shell.app->emit(event, std::move(payload));
  };
  host.recent_path = [&shell](std::uint64_t index) -> std::optional<std::string> {
    const auto recent = shell.states.get<shell::files::RecentMenu>();
    if (!recent) return std::nullopt;
    auto item = recent->item(static_cast<std::size_t>(index));
    if (!item) return std::nullopt;
    return item->path;
  };
  // The host does not own the grants: the pointer is good only while the states keep them.
  host.access = shell.states.get<shell::files::PathAccess>().get();
  return host;
}

void handle_menu_event(Shell& shell, std::string_view id) { fm::handle_menu_event(menu_event_host(shell), id); }

void forward_second_launch(Shell& shell, const std::vector<std::string>& arguments, std::string_view working_folder,
                           const std::function<void()>& focus_main_window) {
  // These locals own the queue and the grants for the whole call, because the host carries only
  // raw pointers to them.
  const auto queue = shell.states.get<shell::files::OpenFilesQueue>();
  const auto access = shell.states.get<shell::files::PathAccess>();
  shell::files::SecondLaunchHost host;
  host.queue = queue.get();
  host.access = access.get();
  host.emit = [&shell](std::string_view event, std::string payload) -> base::Result<void, std::string> {
    if (!shell.app) return base::Err(std::string("no window"));
    return shell.app->emit(event, std::move(payload));
  };
  host.focus_main_window = focus_main_window;
  shell::files::forward_second_launch(host, arguments, working_folder);
}

}  // namespace vantorel::shell::commands::files
