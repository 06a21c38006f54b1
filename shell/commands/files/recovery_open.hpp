#pragma once
// recovery_open: one crash-recovery snapshot reopened as a new, unsaved
// model, answered with its summary; the entry leaves the recovery folder
// and the model it became is remembered for this run, so that drawings of
// the same run can be pointed at their reopened source.
//
// The entry's files are read under the recovery store's lock, the table of
// reopened entries is consulted and written under its own, never both at
// once; the document work runs on the blocking pool under the model
// store's own locking.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::files {

void recovery_open(CommandCall& call);

}  // namespace vantorel::shell::commands::files
