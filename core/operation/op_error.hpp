#pragma once
// OpError: the error value that every document-core entry point answers
// with, and that the shell writes as the error body of a command or request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::core::operation {

// The words are the ones the shell writes as "code"; the order is the
// value order callers may store.
enum class ErrorCode : std::uint8_t {
  kBadRequest,
  kNotFound,
  kIo,
  kParse,
  kUnsupported,
  kGeometry,
  kPanic,
  kCancelled,
  kInternal,
};

std::string_view error_code_word(ErrorCode code);

struct OpError {
  std::optional<std::uint64_t> op_index;  // the edit operation it is charged to
  std::string message;                    // a sentence for the user
  std::optional<std::string> hint;        // what the user can do about it
  std::optional<std::string> feature_id;  // feature, component, mate or op concerned
  ErrorCode code = ErrorCode::kInternal;

  static OpError make(ErrorCode code, std::string message) {
    OpError e;
    e.code = code;
    e.message = std::move(message);
    return e;
  }

  // The same error with `hint` in place of any hint it had.
  static OpError with_hint(OpError error, std::string_view hint);

  bool operator==(const OpError&) const = default;
};

// A change that noticed its cancel request before committing answers this.
OpError cancelled_before_commit_error();

}  // namespace vantorel::core::operation
