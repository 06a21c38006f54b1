#pragma once
// update_status, update_check and update_install: the page's calls into
// the update service. A successful installation ends the program, which
// starts again as the new version.
#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::update {
struct UpdateInfo;
}

namespace vantorel::shell::commands::services {

inline constexpr std::string_view kUpdateAvailableEvent = "vantorel://update-available";

// What the program knows of itself for the update service.
struct UpdateStart {
  std::string public_key;                 // base64 text of the updater's minisign public key
  std::filesystem::path install_folder;   // replaced by an installation
  std::filesystem::path program;          // the program inside it; empty: the running one's name
  std::chrono::milliseconds first_check_delay{8'000};
};

// Builds and registers `Updates` (also without a feed), enables the
// "check_updates" menu item exactly when a feed exists, and spawns the
// background check when one is due.
void start_updates(Shell& shell, const std::optional<std::string>& feed_url,
                   const std::optional<std::filesystem::path>& per_user_folder, const UpdateStart& start);

// Sends the update's description to the page; the error is why it could not.
base::Result<void, std::string> emit_update_available(Shell& shell, const update::UpdateInfo& info);

// Once per start: waits `delay` (ended early when the runtime stops),
// checks, logs the outcome and tells the page of an update found.
void background_update_check(Shell& shell, std::chrono::milliseconds delay, std::ostream& log);

// {"enabled": a feed is configured, "currentVersion"}.
void update_status(CommandCall& call);
// The update found as an object, null when the running version is newest.
void update_check(CommandCall& call);
// Installs with "vantorel://update-progress" events, then relaunches; the
// service error body on failure, the old program left in place.
void update_install(CommandCall& call);

}  // namespace vantorel::shell::commands::services
