#pragma once
// The page's reads of the open models and of the running operations.
#include <string>

#include "core/operation/registry.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands {

// One operation's status object in declaration order; "cancelRequested"
// only when true.
void write_operation_record(std::string& out, const core::operation::OperationRecord& record);

namespace bodies {
void list_models(CommandCall& call);
void get_model(CommandCall& call);
void close_model(CommandCall& call);
void get_document(CommandCall& call);
void running_operations(CommandCall& call);
void cancel_operation(CommandCall& call);
}  // namespace bodies

}  // namespace vantorel::shell::commands
