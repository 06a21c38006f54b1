#pragma once
// The boolean trace switch: VANTOREL_LADDER_TRACE, present with any value
// (the empty one included), turns on the timing lines of the boolean
// pipeline's phases and of the adapter's boolean entry and tolerance ladder.
// The environment is read once per process, at the first question from any
// thread; later changes of the variable have no effect.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::kernel::topology {

bool ladder_trace_enabled();

// Writes `line` to standard error when the trace is on.
void ladder_trace_line(std::string_view line);

// "PHASE <name> <seconds>s", the seconds with three decimals.
std::string phase_line(std::string_view name, double seconds);

// Times the phases of one pipeline run. Absent (every lap does nothing)
// when the trace is off.
class PhaseTimer {
 public:
  // Present, started now, when the trace is on.
  static PhaseTimer start();
  // Writes the phase line for the time since the start or the last lap, then
  // restarts (the clock read again after the write).
  void lap(std::string_view name);
  bool active() const noexcept { return start_.has_value(); }

 private:
  explicit PhaseTimer(std::optional<std::chrono::steady_clock::time_point> start) : start_(start) {}
  std::optional<std::chrono::steady_clock::time_point> start_;
};

}  // namespace vantorel::kernel::topology
