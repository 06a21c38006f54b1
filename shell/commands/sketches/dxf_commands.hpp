#pragma once
// The page's DXF commands: inspect a DXF file before importing it, import
// it as a new sketch of an open or a new part, and write one sketch of a
// part as a DXF file. Each checks its path on the worker before any work.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::sketches {

void inspect_dxf(CommandCall& call);
void import_dxf(CommandCall& call);
void export_sketch_dxf(CommandCall& call);

}  // namespace vantorel::shell::commands::sketches
