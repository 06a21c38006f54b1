#pragma once
// The page's assembly commands. Each reads its arguments, runs one core
// call on the blocking pool and answers the direct record; only a stored
// change (new_assembly, a committed batch) announces the model. Solve,
// interference, bill of materials and mate options only read: they emit
// nothing, register no operation and cannot be cancelled.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::assemblies {

void get_assembly(CommandCall& call);
void new_assembly(CommandCall& call);
void apply_assembly_operations(CommandCall& call);
void solve_assembly(CommandCall& call);
void check_interference(CommandCall& call);
void assembly_bom(CommandCall& call);
void mate_options(CommandCall& call);

}  // namespace vantorel::shell::commands::assemblies
