#pragma once
// Small decisions of the control dispatcher about methods and operations:
// which methods edit a document, the refusal for a model that is already
// changing, the answer to a repeated request, the entry of a running
// operation, and a core error as the control server's error.
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "core/operation/registry.hpp"
#include "shell/commands/base/states.hpp"

namespace vantorel::shell::control::helpers {

using commands::ControlError;

// undo, redo, new_part, new_drawing, new_assembly, convert_to_part and the
// three apply_*operations methods, byte for byte. Runs for every request:
// chosen by length first, no allocation.
bool is_editing_method(std::string_view method) noexcept;

// Seconds with no decimals, an exact half to the even neighbour (2.5 -> "2").
std::string whole_seconds_text(double seconds);

// code "busy": "model <id|?> is busy: <tool> (operation <op>) has been
// running for <n> s[ (<stage>)]", with the hint to wait for it.
ControlError busy_error(const core::operation::OperationRecord& running);

struct OperationLog {
  // The answer to a request whose id names an earlier operation: the
  // still-running error while it runs, else its stored result (an object
  // gains "operationId" and "replayed": true), else internal "request <op>
  // has no stored result".
  static base::Result<base::json::Value, ControlError> replay(core::operation::OperationRecord record);
};

// {"elapsedS", "modelId", "operationId", "stage", "startedAt", "tool"}: absent
// ones and a non-finite elapsed time as null.
base::json::Value busy_entry_json(const core::operation::OperationRecord& running);

// The same content with the code word of its kind.
ControlError control_error_from_core(core::operation::OpError error);

}  // namespace vantorel::shell::control::helpers
