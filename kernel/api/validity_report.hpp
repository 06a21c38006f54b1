#pragma once
// What the validity check says about a body: whether it may be handed on,
// why not, the warnings of a valid body, and its counts.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vantorel::kernel::api {

struct ValidityReport {
  std::optional<std::string> message;   // why the body is invalid
  std::optional<std::string> warnings;  // boundary findings of a valid solid
  std::uint64_t shells = 0;
  std::uint64_t faces = 0;
  std::uint64_t edges = 0;  // distinct edges of each shell, summed
  bool valid = false;

  // A report that carries only its message (counts 0, not valid).
  static ValidityReport failure(std::string message) {
    ValidityReport report;
    report.message = std::move(message);
    return report;
  }

  friend bool operator==(const ValidityReport&, const ValidityReport&) = default;
};

}  // namespace vantorel::kernel::api
