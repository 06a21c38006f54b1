#pragma once
// recovery_remove and recovery_discard: the page drops this run's snapshot
// of a model, or entries that earlier runs left, under the store lock.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::files {

// Deletes this run's snapshot files of "modelId"; null, also when there were none.
void recovery_remove(CommandCall& call);
// Deletes the entry "id" of any run, or every earlier run's entry when "id"
// is absent or null; null.
void recovery_discard(CommandCall& call);

}  // namespace vantorel::shell::commands::files
