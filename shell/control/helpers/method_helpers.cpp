/*
 * Recognises the editing methods by name and turns an operation record, running or finished, into
 * what a client is told about it. busy_error and busy_entry_json describe the same running record,
 * one as a refusal sentence and the other as a JSON object. Nothing here keeps state between
 * calls, so the functions may be called in any order.
 */
#include "shell/control/helpers/method_helpers.hpp"

#include <cmath>
#include <cstdio>

#include "base/json/json.hpp"
#include "shell/control/results/control_texts.hpp"

namespace vantorel::shell::control::helpers {

namespace json = base::json;
using core::operation::OperationRecord;
using core::operation::OperationStatus;

// A new name has to go under the case of its exact length; under any other it cannot match, and
// the method counts as not editing.
bool is_editing_method(std::string_view m) noexcept {
  switch (m.size()) {
    case 4: return m == "undo" || m == "redo";
    case 8: return m == "new_part";
    case 11: return m == "new_drawing";
    case 12: return m == "new_assembly";
    case 15: return m == "convert_to_part";
    case 16: return m == "apply_operations";
    case 24: return m == "apply_drawing_operations";
    case 25: return m == "apply_assembly_operations";
    default: return false;
  }
}

std::string whole_seconds_text(double seconds) {
  // Handled before the formatting, because C libraries differ in how printf spells NaN and
  // infinity.
  if (std::isnan(seconds)) return "NaN";
  if (std::isinf(seconds)) return seconds > 0 ? "inf" : "-inf";
  // nearbyint rounds in the current mode, ties to even by default; round()
  // would take 2.5 to 3.
  char buffer[400];
  // The largest double has 309 digits before the point, so 400 bytes hold it with sign and
  // terminator.
  std::snprintf(buffer, sizeof buffer, "%.0f", std::nearbyint(seconds));
  return buffer;
}

ControlError busy_error(const OperationRecord& running) {
  std::string message = "model " + running.model_id.value_or("?") + " is busy: " + running.tool + " (operation " +
                        running.operation_id + ") has been running for " + whole_seconds_text(running.elapsed_s) +
                        " s";
  if (running.stage) message += " (" + *running.stage + ")";
  return ControlError{"busy", std::move(message),
                      "nothing was applied; wait for it with operation_status (operationId \"" +
                          running.operation_id + "\"), check the model, then send your change again",
                      std::nullopt, std::nullopt};
}

base::Result<json::Value, ControlError> OperationLog::replay(OperationRecord record) {
  // Tested before the result: a record still marked running is refused even when it already holds
  // one.
  if (record.status == OperationStatus::kRunning) return base::Err(still_running_error(record));
  if (!record.result) {
    return base::Err(ControlError{"internal", "request " + record.operation_id + " has no stored result",
                                  std::nullopt, std::nullopt, std::nullopt});
  }
  // Kept as the compact text the registry wrote of a tree: it reads back.
  json::Value result = json::parse(*record.result).value();
  // An array or a scalar has no place for the two members and goes back as stored. In an object, a
  // stored "replayed": false is overwritten.
  if (result.is_object()) {
    result.as_object().insert_or_assign("operationId", json::Value(record.operation_id));
    result.as_object().insert_or_assign("replayed", json::Value(true));
  }
  return result;
}

json::Value busy_entry_json(const OperationRecord& running) {
  const auto text_or_null = [](const std::optional<std::string>& t) { return t ? json::Value(*t) : json::Value(); };
  json::Map entry;
  // JSON has no notation for NaN or infinity.
  entry.insert_or_assign("elapsedS", std::isfinite(running.elapsed_s) ? json::Value(running.elapsed_s) : json::Value());
  entry.insert_or_assign("modelId", text_or_null(running.model_id));
  entry.insert_or_assign("operationId", json::Value(running.operation_id));
  entry.insert_or_assign("stage", text_or_null(running.stage));
  entry.insert_or_assign("startedAt", json::Value(running.started_at));
  entry.insert_or_assign("tool", json::Value(running.tool));
  return json::Value(std::move(entry));
}

ControlError control_error_from_core(core::operation::OpError error) {
  return ControlError{std::string(core::operation::error_code_word(error.code)), std::move(error.message),
                      std::move(error.hint), std::move(error.feature_id), error.op_index};
}

}  // namespace vantorel::shell::control::helpers
