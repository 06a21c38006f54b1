#pragma once
// The one result type of every feature evaluator, which the driver records.
#include <optional>
#include <string>
#include <utility>

namespace vantorel::core::regen {

// What evaluating one feature gives: success with an optional note, or a
// failure with its sentence. (A crash unwinds to the driver's guard.)
struct FeatureOutcome {
  bool ok = true;
  std::optional<std::string> note;  // success
  std::string message;              // failure

  static FeatureOutcome success(std::optional<std::string> note = std::nullopt) { return {true, std::move(note), {}}; }
  static FeatureOutcome failure(std::string message) { return {false, std::nullopt, std::move(message)}; }
};

}  // namespace vantorel::core::regen
