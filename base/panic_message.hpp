#pragma once
// The text of a caught fault, for the guards that turn a crash into an error
// value: what() of a standard exception (a KernelPanic among them), a thrown
// text as it is, and "unknown panic" for a payload that carries none.
#include <exception>
#include <string>
#include <string_view>

namespace vantorel::base {

inline constexpr std::string_view kUnknownPanicText = "unknown panic";

std::string panic_message(const std::exception_ptr& fault);

}  // namespace vantorel::base
