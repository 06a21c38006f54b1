/*
 * Composes the refusal in a string of its own, so the error does not depend on the label's
 * storage.
 */
#include "kernel/adapter/bodies/operation_frame.hpp"

#include <string>

namespace vantorel::kernel::adapter {

KernelError unsupported_operation(std::string_view label) {
  std::string message(label);
  message.append(": not supported by this kernel yet");
  return {std::move(message), std::nullopt, KernelErrorKind::Unsupported};
}

}  // namespace vantorel::kernel::adapter
