#include "kernel/adapter/bodies/guard.hpp"

#include <exception>

#include "base/panic.hpp"

namespace vantorel::kernel::adapter::guard_detail {

KernelError current_unwinding_error(std::string_view label) {
  try {
    throw;
  } catch (const Cancelled&) {
    return cancelled_error();
  } catch (const std::exception& e) {
    // KernelPanic among them: its what() is the stop's text.
    return crash_error(label, e.what());
  } catch (...) {
    return crash_error(label, kUnknownPanicText);
  }
}

}  // namespace vantorel::kernel::adapter::guard_detail
