/*
 * Gives error codes their fixed words and builds two ready-made kinds of error value; the words
 * are views of string literals, so they never dangle.
 */
#include "core/operation/op_error.hpp"

#include <utility>

namespace vantorel::core::operation {

std::string_view error_code_word(ErrorCode code) {
  switch (code) {
    case ErrorCode::kBadRequest: return "bad_request";
    case ErrorCode::kNotFound: return "not_found";
    case ErrorCode::kIo: return "io";
    case ErrorCode::kParse: return "parse";
    case ErrorCode::kUnsupported: return "unsupported";
    case ErrorCode::kGeometry: return "geometry";
    case ErrorCode::kPanic: return "panic";
    case ErrorCode::kCancelled: return "cancelled";
    case ErrorCode::kInternal: return "internal";
  }
  // Reached only by a value outside the enumeration, such as one cast from a stored number.
  return "internal";
}

// Works on its own copy, so the caller's error keeps its old hint.
OpError OpError::with_hint(OpError error, std::string_view hint) {
  error.hint = std::string(hint);
  return error;
}

OpError cancelled_before_commit_error() {
  return OpError::make(ErrorCode::kCancelled,
                       "the operation was cancelled before it committed; nothing was changed");
}

}  // namespace vantorel::core::operation
