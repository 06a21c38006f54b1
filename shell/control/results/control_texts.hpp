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
#include "shell/commands/states.hpp"

namespace vantorel::shell::control {

using commands::ControlError;

// The core's error with its kind as the code word; the other members copied.
ControlError control_error_from_core(const core::operation::OpError& error);

// undo, redo, new_part, new_assembly, new_drawing, convert_to_part and the
// three apply_* methods: the calls a blocked version refuses.
bool is_editing_method(std::string_view method);

// Seconds without decimals, halves to even as "{:.0}" prints them (2.5 → "2").
std::string whole_seconds_text(double seconds);

// "model <id> is busy: <tool> (operation <op>) has been running for <n> s[ (<stage>)]".
ControlError busy_error(const core::operation::OperationRecord& running);
// "<tool> is still running (operation <op>, <n> s so far[, stage: <stage>]); ...".
ControlError still_running_error(const core::operation::OperationRecord& running);
// The open_file form: the same message, the hint about a long open.
ControlError still_opening_error(const core::operation::OperationRecord& running);
// "<tool> finished while replying (operation <op>, <Status>); call operation_status".
ControlError finished_while_replying_error(const core::operation::OperationRecord& finished);

// The answer to a request whose requestId names an earlier operation: the
// still-running answer, or its stored result (an object gains operationId
// and "replayed": true), or internal "request <op> has no stored result".
base::Result<base::json::Value, ControlError> replay(const core::operation::OperationRecord& earlier);

// {operationId, tool, modelId, startedAt, elapsedS, stage}; absent ones left out.
base::json::Value busy_entry_json(const core::operation::OperationRecord& running);
// The record's JSON form; the stored result is never part of it.
base::json::Value operation_record_json(const core::operation::OperationRecord& record);

// The variant name of a status as a message shows it ("NoChange").
std::string_view status_variant_name(core::operation::OperationStatus status);

}  // namespace vantorel::shell::control
