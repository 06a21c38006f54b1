#include "apps/desktop/run/handlers.hpp"

#include <iostream>

#include "shell/commands/app/close_guard.hpp"
#include "shell/commands/events/recovery_keep.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"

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

void add_recovery_cleanups(ExitCleanups& cleanups, shell::commands::Shell& shell) {
  namespace files = shell::commands::files;
  // What an AI client changed after the page's last look at the quit (or at
  // all, when the exit passed without the page: a restart, a signal, a close
  // while the page was stopped) is in no file and was never asked about.
  cleanups.add([&shell](ExitKind) {
    const files::KeptWork kept = files::keep_unanswered_work(shell);
    for (const auto& entry : kept.kept) std::cerr << "[vantorel] " << files::kept_work_note(entry) << "\n";
    for (const auto& failure : kept.failures) std::cerr << "[vantorel] cannot keep " << failure << "\n";
  });
  // After a signal nothing was confirmed, so all of the run's unsaved work
  // stays recoverable; so does work that left without the user being asked
  // (closed by an AI client, or open when the page stopped).
  cleanups.add([&shell](ExitKind kind) {
    if (kind != ExitKind::kClean) return;
    if (auto recovery = shell.states.get<shell::files::RecoveryState>()) files::clear_session_at_clean_exit(*recovery);
  });
}

}  // namespace vantorel::apps::desktop::run
