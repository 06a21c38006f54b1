#pragma once
// recovery_snapshot, recovery_list and take_pending_open_files: the page's
// calls into this run's crash-recovery folder and the queue of documents
// named from outside.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::files {

// null when the model needed no snapshot (its earlier one removed), else the
// entry written; the command error body on failure.
void recovery_snapshot(CommandCall& call);
// The entries earlier runs left, as an array.
void recovery_list(CommandCall& call);
// The documents queued before the page asked, as an array of strings;
// later ones reach the page as "vantorel://open-files".
void take_pending_open_files(CommandCall& call);

}  // namespace vantorel::shell::commands::files
