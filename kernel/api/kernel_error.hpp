#pragma once
// The error value of every kernel operation, as the document core receives
// it: a sentence for the user, optional advice shown beside it, and a kind
// byte that tells the caller what happened. The byte values are part of the
// interface with the core; 2 has no meaning.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/panic_message.hpp"
#include "base/result.hpp"

namespace vantorel::kernel::api {

enum class KernelErrorKind : std::uint8_t {
  Refused = 0,      // a direct edit refuses its arguments
  NoSuchEdge = 1,   // a requested edge index names no edge of the body
  Parse = 3,        // input text or a file that cannot be read
  MeshOnly = 4,     // no exact geometry where exact geometry is needed
  Invalid = 5,      // invalid input values or an invalid result
  Crashed = 6,      // the kernel stopped inside the work
  Cancelled = 7,    // the operation was cancelled
  Unsupported = 8,  // a shape this operation cannot take or give
};

struct KernelError {
  std::string message;
  std::optional<std::string> hint;
  KernelErrorKind kind = KernelErrorKind::Invalid;

  // Refused input or an invalid result, without advice.
  static KernelError invalid(std::string message) {
    return {std::move(message), std::nullopt, KernelErrorKind::Invalid};
  }

  // The same error with its advice replaced by `advice` (any earlier advice
  // dropped); message and kind unchanged.
  KernelError with_message(std::string_view advice) const {
    KernelError error = *this;
    error.hint = std::string(advice);
    return error;
  }

  friend bool operator==(const KernelError&, const KernelError&) = default;
};

template <class T>
using KernelResult = base::Result<T, KernelError>;

inline constexpr std::string_view kCancelledMessage = "the operation was cancelled";
// The text of a stop whose payload carries none.
using base::kUnknownPanicText;

// "the operation was cancelled", kind Cancelled.
KernelError cancelled_error();
// "kernel crashed during <label>: <text>", kind Crashed.
KernelError crash_error(std::string_view label, std::string_view text);

// The message, the advice in parentheses when there is advice (the way the
// core shows it) and the kind byte; for test failure output and logs.
std::ostream& operator<<(std::ostream& out, const KernelError& error);

}  // namespace vantorel::kernel::api
