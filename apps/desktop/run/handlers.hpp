#pragma once
// What the program does with the window's events and the event loop's:
// dropped documents are granted, closes and exit requests ask the close
// guard, and the exit runs the clean-ups registered for it.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/commands/base/shell.hpp"

namespace vantorel::apps::desktop::run {

struct FilesDropped {
  std::vector<std::string> paths;  // in drop order
};
struct CloseRequested {
  std::string window_label;
};
using WindowEvent = std::variant<FilesDropped, CloseRequested>;

// True when a close must be prevented (the page was asked to confirm).
bool on_window_event(shell::commands::Shell& shell, const WindowEvent& event);

// How the event loop ended: by an exit the program chose, or by a
// termination signal, after which nothing was confirmed and the run's
// unsaved work must stay recoverable.
enum class ExitKind { kClean, kSignal };

// The clean-ups of the exit, run once each in the order they were added.
// Each hears how the loop ended: the removal of control.json runs always,
// the removal of the run's recovery folder only after a clean exit.
class ExitCleanups {
 public:
  using Cleanup = std::function<void(ExitKind)>;
  void add(Cleanup cleanup) { cleanups_.push_back(std::move(cleanup)); }
  void run(ExitKind kind);

 private:
  std::vector<Cleanup> cleanups_;
};

struct ExitRequested {
  std::optional<int> code;  // none: the last window closed, or an exit without a code
};
struct Exiting {
  ExitKind kind = ExitKind::kClean;
};
using RunEvent = std::variant<ExitRequested, Exiting>;

// True when an exit request must be prevented.
bool on_run_event(shell::commands::Shell& shell, ExitCleanups& cleanups, const RunEvent& event);

// The clean-ups of the run's unsaved work, added after the control server's
// (so no client changes anything any more when they run). At every exit, a
// restart after an update and a termination signal included, each model
// changed past what the page's answers at the quit cover is kept for
// recovery: no answer covers a restart's or a signal's exit. Then, at an
// exit the program chose, the run's recovery folder goes except what was
// kept; after a signal it stays whole, as after a crash.
void add_recovery_cleanups(ExitCleanups& cleanups, shell::commands::Shell& shell);

// The exit code of a restart: the largest signed 32-bit value.
inline constexpr int kRestartCode = 2147483647;

}  // namespace vantorel::apps::desktop::run
