#pragma once
// A stop of the current kernel operation. Code that finds one of its own
// invariants broken, or an index from data out of range, throws this; the
// kernel adapter's guard turns it into "kernel crashed during <op>: <text>".
#include <stdexcept>
#include <string>

namespace vantorel::base {

class KernelPanic : public std::runtime_error {
 public:
  explicit KernelPanic(const std::string& text) : std::runtime_error(text) {}
};

// Throws a KernelPanic with the given text. Kept out of line so that hot
// callers only pay for a call on the failure path.
[[noreturn]] void panic(const std::string& text);

}  // namespace vantorel::base
