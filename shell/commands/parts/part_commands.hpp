#pragma once
// Part commands that read or derive parts: feature recognition and turning
// an imported STEP model into an editable part, and the design check.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::parts {

void recognize_features(CommandCall& call);
void convert_to_part(CommandCall& call);
void check_design(CommandCall& call);

}  // namespace vantorel::shell::commands::parts
