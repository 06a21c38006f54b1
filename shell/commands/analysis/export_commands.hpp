#pragma once
// The page's model export: a part, assembly or imported model written as
// STEP, binary STL, 3MF or OBJ to a path the user chose.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::analysis {

void export_model(CommandCall& call);

}  // namespace vantorel::shell::commands::analysis
