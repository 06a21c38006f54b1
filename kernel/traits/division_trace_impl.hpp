#pragma once
// The timing line of curve divisions (folder-internal). The switch
// MT_PROFILE_CURVE_DIVISION is read afresh at every division, nested ones
// included: it is on when the variable is present with a value that is valid
// UTF-8, whatever the value (the empty one and "0" included).
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"

namespace vantorel::kernel::traits::division_trace {

class DivisionTimer {
 public:
  DivisionTimer() : on_(base::env_present_utf8("MT_PROFILE_CURVE_DIVISION")) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }

  // "trace bool <operation> kind=<kind> points=<n> tol=<plain> elapsed_ms=<.3>"
  void finish(std::string_view operation, std::string_view kind, std::size_t points,
              double tol) const {
    if (!on_) return;
    std::string line = "trace bool ";
    line += operation;
    line += " kind=";
    line += kind;
    line += " points=" + std::to_string(points);
    line += " tol=" + base::plain_number(tol);
    line += " elapsed_ms=" + base::fixed_number(elapsed_ms(), 3);
    base::trace_line(line);
  }

 private:
  // (seconds + nanoseconds / 1e9)·1000; 0 when the clock reads earlier.
  double elapsed_ms() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed.count() < 0) return 0.0;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return (static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) *
           1000.0;
  }

  bool on_;
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace vantorel::kernel::traits::division_trace
