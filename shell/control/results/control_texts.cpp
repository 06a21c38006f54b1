/*
 * Words the answers a client gets about an operation that is running or has just finished, and
 * writes an operation record as JSON. The two errors for a running operation share one message and
 * differ in the hint, which tells the client how to follow the operation instead of sending the
 * request again. All functions read the record they are given and change nothing.
 */
#include "shell/control/results/control_texts.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace vantorel::shell::control {

namespace json = base::json;
using core::operation::OperationRecord;
using core::operation::OperationStatus;

namespace {

// The parenthesis opened after the tool name is closed only in the return, so that the optional
// stage falls inside it: "extrude is still running (operation op1, 12 s so far, stage: mesh);
// ...".
std::string still_running_message(const OperationRecord& running) {
  std::string message = running.tool + " is still running (operation " + running.operation_id + ", " +
                        whole_seconds_text(running.elapsed_s) + " s so far";
  if (running.stage) message += ", stage: " + *running.stage;
  return message + "); it will commit or fail on its own";
}

}  // namespace

ControlError still_running_error(const OperationRecord& running) {
  return ControlError{"still_running", still_running_message(running),
                      "do not resend it: call operation_status with operationId \"" + running.operation_id +
                          "\" (and wait seconds) to get committed / failed / cancelled and the revision",
                      {}, {}};
}

// The code is the same "still_running" as in still_running_error, so a client that branches on the
// code treats both alike.
ControlError still_opening_error(const OperationRecord& running) {
  return ControlError{"still_running", still_running_message(running),
                      "the file keeps opening in Vantorel (a large part replays every feature); do not open it "
                      "again: call operation_status with operationId \"" +
                          running.operation_id +
                          "\" (wait up to 120 s, repeat) to get the model id when it is done, or cancel: true to "
                          "stop it",
                      {}, {}};
}

std::string_view status_variant_name(OperationStatus status) {
  switch (status) {
    case OperationStatus::kRunning: return "Running";
    case OperationStatus::kCommitted: return "Committed";
    case OperationStatus::kNoChange: return "NoChange";
    case OperationStatus::kFailed: return "Failed";
    case OperationStatus::kCancelled: return "Cancelled";
  }
  // Reached only by a value outside the named statuses, for instance one cast from a number; the
  // switch has no default, which lets a compiler warn when a new status has no case.
  return "Failed";
}

// The code stays "still_running" though the operation has ended, because the reply carries no
// result: the client must fetch it with operation_status. That advice is in the message, and the
// hint is left empty.
ControlError finished_while_replying_error(const OperationRecord& finished) {
  return ControlError{"still_running",
                      finished.tool + " finished while replying (operation " + finished.operation_id + ", " +
                          std::string(status_variant_name(finished.status)) + "); call operation_status",
                      {}, {}, {}};
}

// Unset optionals leave their key out instead of printing null, so a record without an error has
// no "error" key.
json::Value operation_record_json(const OperationRecord& record) {
  json::Map out;
  out.insert_or_assign("operationId", json::Value(record.operation_id));
  out.insert_or_assign("tool", json::Value(record.tool));
  if (record.model_id) out.insert_or_assign("modelId", json::Value(*record.model_id));
  if (record.request_id) out.insert_or_assign("requestId", json::Value(*record.request_id));
  // Uses the core's status word, not status_variant_name, whose capitalised form is for messages.
  out.insert_or_assign("status", json::Value(std::string(core::operation::operation_status_word(record.status))));
  if (record.stage) out.insert_or_assign("stage", json::Value(*record.stage));
  out.insert_or_assign("startedAt", json::Value(record.started_at));
  if (record.finished_at) out.insert_or_assign("finishedAt", json::Value(*record.finished_at));
  out.insert_or_assign("elapsedS", json::Value(record.elapsed_s));
  if (record.revision) out.insert_or_assign("revision", json::Value(*record.revision));
  if (record.error) out.insert_or_assign("error", json::Value(*record.error));
  // Written only as true; an absent key means that no cancel was requested.
  if (record.cancel_requested) out.insert_or_assign("cancelRequested", json::Value(true));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
