#pragma once
// pick_open_file and pick_save_file: the native dialog through the
// program's FileDialogs state, shown while the call waits on the blocking
// pool; the chosen path is granted for the document commands.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::files {

// The "filters" argument: a list of {name, extensions} objects or
// [name, extensions] pairs; the reason is the JSON reader's text.
std::optional<std::string> read_dialog_filters(const base::json::Value& value);

void pick_open_file(CommandCall& call);
void pick_save_file(CommandCall& call);

}  // namespace vantorel::shell::commands::files
