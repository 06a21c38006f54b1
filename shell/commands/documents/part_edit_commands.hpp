#pragma once
// The page's commands that change an open part or assembly: batches of part
// operations, undo and redo, and rebuilding a part.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::documents {

void apply_operations(CommandCall& call);
void undo(CommandCall& call);
void redo(CommandCall& call);
void rebuild_part(CommandCall& call);

}  // namespace vantorel::shell::commands::documents
