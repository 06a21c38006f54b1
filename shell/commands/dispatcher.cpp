/*
 * Finds a command's row by name and runs it, on the calling thread or as a runtime task. Both ways
 * end in run_row, which checks the arguments, the body and the needed states in that order and
 * answers with the first failure.
 */
#include "shell/commands/dispatcher.hpp"

#include <exception>
#include <memory>

#include "base/json/json.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/table.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

std::string json_string(std::string_view text) { return json::to_text(json::Value(text)); }

void run_row(Shell& shell, const CommandRow& row, Invocation& invocation) {
  Reply& reply = *invocation.reply;
  auto args = decode_arguments(row, invocation.payload);
  if (!args) return reply.reject(json_string(args.error()));
  if (row.body == nullptr) {
    return reply.reject(
        command_error_text(OpError::make(ErrorCode::kUnsupported, std::string(row.name) + " is not available yet")));
  }
  if (auto missing = missing_state(shell, row)) return reply.reject(json_string(*missing));
  CommandCall call{shell, row.name, *args, reply, invocation.reply};
  try {
    row.body(call);
  } catch (const std::exception& e) {
    reply.reject(command_error_text(OpError::make(
        ErrorCode::kInternal, "worker failed: " + std::string(row.name) + " failed with message \"" + e.what() + "\"")));
  }
}

}  // namespace

bool dispatch(Shell& shell, Invocation invocation) {
  const CommandRow* row = find_command(invocation.name);
  if (row == nullptr) return false;
  if (row->mode == Mode::kSync) {
    run_row(shell, *row, invocation);
    return true;
  }
  // Shared ownership keeps the closure copyable. The task then holds the payload and the reply, so
  // dropping the task unrun releases them too. The shell is held by reference and must outlive the
  // task.
  auto held = std::make_shared<Invocation>(std::move(invocation));
  shell.async_runtime().spawn([&shell, row, held] { run_row(shell, *row, *held); });
  return true;
}

std::string unknown_command_rejection(std::string_view name) {
  return json_string("Command " + std::string(name) + " not found");
}

}  // namespace vantorel::shell::commands
