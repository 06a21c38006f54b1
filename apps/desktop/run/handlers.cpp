#include "apps/desktop/run/handlers.hpp"

#include "shell/commands/app/close_guard.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::apps::desktop::run {

bool on_window_event(shell::commands::Shell& shell, const WindowEvent& event) {
  if (const auto* drop = std::get_if<FilesDropped>(&event)) {
    // A drop shows the user's intent for its documents; nothing is opened here.
    if (auto access = shell.states.get<shell::files::PathAccess>()) {
      for (const auto& path : drop->paths)
        if (shell::files::is_document_path(path)) access->grant(path, true);
    }
    return false;
  }
  const auto& close = std::get<CloseRequested>(event);
  return close.window_label == "main" && shell::commands::emit_close_requested(shell);
}

void ExitCleanups::run(ExitKind kind) {
  auto cleanups = std::move(cleanups_);
  cleanups_.clear();
  for (auto& cleanup : cleanups) cleanup(kind);
}

bool on_run_event(shell::commands::Shell& shell, ExitCleanups& cleanups, const RunEvent& event) {
  if (const auto* request = std::get_if<ExitRequested>(&event)) {
    // An exit with a code (a restart included) is never held.
    return !request->code && shell::commands::emit_close_requested(shell);
  }
  cleanups.run(std::get<Exiting>(event).kind);
  return false;
}

}  // namespace vantorel::apps::desktop::run
