#pragma once
// The refusal of the JSON layer: a sentence and, when the refused text has a
// position, its line and column. Line 0 means no position (a refusal found
// while mapping a Value, or one that only shows once a whole buffered value
// has been looked at).
#include <cstdint>
#include <string>

namespace vantorel::base::json {

struct Error {
  std::string message;
  std::uint64_t line = 0;    // 1-based; 0: no position
  std::uint64_t column = 0;  // bytes since the last line feed

  bool has_position() const { return line != 0; }
  // The message, then " at line L column C" when there is a position.
  std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace vantorel::base::json
