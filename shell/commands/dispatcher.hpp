#pragma once
// The command dispatcher: every own command of the page goes through
// `dispatch`, which matches the name exactly against the command table and
// hands the invocation to the command. Synchronous commands run on the
// calling thread (the window's) and have answered when it returns;
// asynchronous ones run as tasks of the runtime and answer when they end.
#include <string>
#include <string_view>

#include "shell/commands/base/invocation.hpp"
#include "shell/commands/base/shell.hpp"

namespace vantorel::shell::commands {

// True when the name is a command (the invocation is now the command's);
// false for an unknown name, whose invocation is released unanswered: the
// caller rejects it with unknown_command_rejection.
bool dispatch(Shell& shell, Invocation invocation);

// The rejection of an unknown name, as a JSON string: "Command <name> not found".
std::string unknown_command_rejection(std::string_view name);

}  // namespace vantorel::shell::commands
