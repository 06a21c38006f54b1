/*
 * Words the cancellation and crash errors, both without advice, and prints an error as one piece
 * of text.
 */
#include "kernel/api/kernel_error.hpp"

namespace vantorel::kernel::api {

KernelError cancelled_error() {
  return {std::string(kCancelledMessage), std::nullopt, KernelErrorKind::Cancelled};
}

KernelError crash_error(std::string_view label, std::string_view text) {
  std::string message = "kernel crashed during ";
  message.append(label).append(": ").append(text);
  return {std::move(message), std::nullopt, KernelErrorKind::Crashed};
}

std::ostream& operator<<(std::ostream& out, const KernelError& error) {
  out << error.message;
  if (error.hint) out << " (" << *error.hint << ")";
  // The cast is needed because a scoped enum has no stream output of its own.
  return out << " [kind " << static_cast<int>(error.kind) << "]";
}

}  // namespace vantorel::kernel::api
