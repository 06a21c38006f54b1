#pragma once
// The page's commands that bring documents in and write them back: opening a
// file as a new model (a cancellable operation), making a new part, saving.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::documents {

// The display-mesh tolerance of opened STEP bodies, in millimetres.
inline constexpr double kOpenMeshTolerance = 0.05;

void open_file(CommandCall& call);
void new_part(CommandCall& call);
void save_part(CommandCall& call);

}  // namespace vantorel::shell::commands::documents
