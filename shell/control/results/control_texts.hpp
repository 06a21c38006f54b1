#pragma once
// The control server's own answers about operations: the error body of a
// core error, busy and still-running answers, the replay of a repeated
// request, busy entries and operation records.
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "core/operation/registry.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/control/helpers/method_helpers.hpp"

namespace vantorel::shell::control {

using commands::ControlError;

// The method helpers the answers share: the core error as a control error,
// the editing methods, whole seconds, busy answers and entries.
using helpers::busy_entry_json;
using helpers::busy_error;
using helpers::control_error_from_core;
using helpers::is_editing_method;
using helpers::whole_seconds_text;

// "<tool> is still running (operation <op>, <n> s so far[, stage: <stage>]); ...".
ControlError still_running_error(const core::operation::OperationRecord& running);
// The open_file form: the same message, the hint about a long open.
ControlError still_opening_error(const core::operation::OperationRecord& running);
// "<tool> finished while replying (operation <op>, <Status>); call operation_status".
ControlError finished_while_replying_error(const core::operation::OperationRecord& finished);

// The answer to a request whose requestId names an earlier operation.
inline base::Result<base::json::Value, ControlError> replay(const core::operation::OperationRecord& earlier) {
  return helpers::OperationLog::replay(earlier);
}

// The record's JSON form; the stored result is never part of it.
base::json::Value operation_record_json(const core::operation::OperationRecord& record);

// The variant name of a status as a message shows it ("NoChange").
std::string_view status_variant_name(core::operation::OperationStatus status);

}  // namespace vantorel::shell::control
