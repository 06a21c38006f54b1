/*
 * Formats the elapsed time of a labelled call as one line of text and writes it straight to the
 * standard error descriptor, with a process-wide switch that tells callers whether to time.
 */
#include "core/operation/profile.hpp"

#include <unistd.h>

#include "base/env.hpp"
#include "base/number_text.hpp"

namespace vantorel::core::operation {
namespace {

constinit base::EnvSwitch kProfileSwitch{"VANTOREL_PROFILE", base::EnvRule::kEnabled};

}  // namespace

bool profiling_enabled() { return kProfileSwitch.get(); }

std::string timing_line(std::string_view label, std::chrono::nanoseconds elapsed) {
  // Whole seconds and the rest are converted apart: 2.5 s becomes 2 + 500000000 / 1e9.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const double seconds =
      static_cast<double>(whole.count()) + static_cast<double>((elapsed - whole).count()) / 1e9;
  std::string line = "  [profile] ";
  line += label;
  line += ": ";
  line += base::fixed_number(seconds, 3);
  line += "s\n";
  return line;
}

void write_timing_line(std::string_view label, std::chrono::nanoseconds elapsed) {
  const std::string line = timing_line(label, elapsed);
  std::size_t done = 0;
  while (done < line.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from the first unwritten one.
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;  // a diagnostic line is not worth retrying
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace vantorel::core::operation
