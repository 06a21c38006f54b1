#pragma once
// The page's drawing commands: reading, making and editing drawings, undo
// and redo, and export. Each runs its core call on the blocking pool; a
// stored change (new_drawing, a committed batch, each undo or redo step)
// is announced with "vantorel://drawing-changed" before the answer, while
// get_drawing and export_drawing only read and announce nothing.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::drawings {

void get_drawing(CommandCall& call);
void new_drawing(CommandCall& call);
void apply_drawing_operations(CommandCall& call);
void drawing_undo(CommandCall& call);
void drawing_redo(CommandCall& call);
void export_drawing(CommandCall& call);

}  // namespace vantorel::shell::commands::drawings
