/*
 * Writes the boolean pipeline's timing lines when one process-wide environment switch is on.
 * PhaseTimer::start asks the switch once and keeps the answer as a present or absent start time,
 * which lap then goes by.
 */
#include "kernel/topology/boolean_trace.hpp"

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"

namespace vantorel::kernel::topology {

namespace {

// constinit rules out dynamic initialization, so the switch is ready even for code that runs
// during static initialization.
constinit base::EnvSwitch kLadderTrace{"VANTOREL_LADDER_TRACE", base::EnvRule::kPresent};

}  // namespace

bool ladder_trace_enabled() { return kLadderTrace.get(); }

void ladder_trace_line(std::string_view line) {
  if (ladder_trace_enabled()) base::trace_line(line);
}

std::string phase_line(std::string_view name, double seconds) {
  std::string line = "PHASE ";
  line.append(name);
  line += ' ';
  line += base::fixed_number(seconds, 3);
  line += 's';
  return line;
}

PhaseTimer PhaseTimer::start() {
  if (!ladder_trace_enabled()) return PhaseTimer(std::nullopt);
  return PhaseTimer(std::chrono::steady_clock::now());
}

void PhaseTimer::lap(std::string_view name) {
  if (!start_) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - *start_);
  // Whole seconds plus the nanoseconds beyond them; never negative.
  const long long nanos = elapsed.count() < 0 ? 0 : static_cast<long long>(elapsed.count());
  // Split to keep precision: 2500000000 ns gives 2 + 0.5 = 2.5 s.
  const double seconds = static_cast<double>(nanos / 1000000000) +
                         static_cast<double>(nanos % 1000000000) / 1e9;
  base::trace_line(phase_line(name, seconds));
  // A fresh reading keeps the cost of writing the line out of the next phase.
  start_ = std::chrono::steady_clock::now();
}

}  // namespace vantorel::kernel::topology
