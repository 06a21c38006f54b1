#pragma once
// The page's account, service-health and version-policy commands, and the
// start of those services with the program: the account state, the
// version checker and the service configuration registered (always, also
// unconfigured), the saved session restored, the periodic version check
// started, and the sign-in links of the command line handed on.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::files {
struct ServiceConfig;
}

namespace vantorel::shell::commands::auth {

void auth_sign_in(CommandCall& call);
void auth_cancel_sign_in(CommandCall& call);
void auth_status(CommandCall& call);
void auth_sign_out(CommandCall& call);
void api_health(CommandCall& call);
void version_status(CommandCall& call);
void version_check_now(CommandCall& call);
void version_open_download(CommandCall& call);

struct ServiceStartHooks {
  // Brings the main window to the front (after a sign-in callback).
  std::function<void()> focus_main_window;
  // The update service's own start, run between the account and the
  // version checker; it registers `Updates`. Empty: an unconfigured one is
  // registered, so the update commands answer "not configured".
  std::function<void(Shell&, const ::vantorel::shell::files::ServiceConfig&)> start_updates;
};

// Runs once on the main thread before the event loop; never fails: a
// step that cannot work logs one line and leaves its feature off.
void start_services(Shell& shell, const std::optional<std::filesystem::path>& per_user_folder,
                    const std::vector<std::string>& argv, const ServiceStartHooks& hooks);

// Each sign-in callback among `links` goes to its own task; other links
// are left alone.
void dispatch_deep_links(Shell& shell, const std::vector<std::string>& links);

// True while the version policy blocks editing (the control server asks).
bool version_blocked(const Shell& shell);

}  // namespace vantorel::shell::commands::auth
