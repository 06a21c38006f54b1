#pragma once
// The display the window opens on, checked before the toolkit takes it: a
// virtual X server started a moment before the program (xvfb-run on a loaded
// machine) may not accept connections yet, and a start that fails there must
// say what failed and what to try, not that something failed to build.
#include <chrono>
#include <optional>
#include <string>

namespace vantorel::apps::desktop::run {

struct DisplaySettings {
  std::optional<std::string> x_display;        // DISPLAY
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
  std::string x_socket_dir = "/tmp/.X11-unix";
};

DisplaySettings display_settings_from_environment();

// Waits until a local X display named by DISPLAY accepts a connection, up to
// `patience`. Answers at once where there is nothing to wait for: a Wayland
// display, a remote or unreadable DISPLAY (the toolkit judges those), or no
// display at all.
void wait_for_display(const DisplaySettings& settings, std::chrono::milliseconds patience);

// Whether a display that turns the toolkit away is worth trying again: one
// is named at all.
bool display_worth_waiting_for(const DisplaySettings& settings);

// The sentence for a toolkit that could not open the display: which display,
// and what to try.
std::string display_failure(const DisplaySettings& settings, std::chrono::milliseconds patience);

}  // namespace vantorel::apps::desktop::run
