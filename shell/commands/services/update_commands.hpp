#pragma once
// update_status, update_check and update_install: the page's calls into
// the update service. A successful installation ends the program, which
// starts again as the new version.
#include "shell/commands/table.hpp"

namespace vantorel::shell::commands::services {

// {"enabled": a feed is configured, "currentVersion"}.
void update_status(CommandCall& call);
// The update found as an object, null when the running version is newest.
void update_check(CommandCall& call);
// Installs with "vantorel://update-progress" events, then relaunches; the
// service error body on failure, the old program left in place.
void update_install(CommandCall& call);

}  // namespace vantorel::shell::commands::services
