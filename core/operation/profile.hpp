#pragma once
// Timing of single calls, switched on by VANTOREL_PROFILE (present and not
// exactly "0"; read once per process). Each timed call writes one line to
// standard error: "  [profile] <label>: <seconds, three decimals>s".
#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantorel::core::operation {

bool profiling_enabled();

// The timing line of one call, line end included.
std::string timing_line(std::string_view label, std::chrono::nanoseconds elapsed);
// Writes a timing line in one write, so concurrent lines do not mix.
void write_timing_line(std::string_view label, std::chrono::nanoseconds elapsed);

// Runs `task`; with profiling on, times it and writes its line. `label` is a
// text or a callable that makes one; a callable runs only with profiling
// on, after the task.
template <class Label, class Task>
decltype(auto) profile_time(Label&& label, Task&& task) {
  if (!profiling_enabled()) return std::forward<Task>(task)();
  using R = decltype(std::forward<Task>(task)());
  const auto start = std::chrono::steady_clock::now();
  auto finish = [&] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if constexpr (std::is_invocable_v<Label&>) {
      write_timing_line(std::string(label()), elapsed);
    } else {
      write_timing_line(std::string_view(label), elapsed);
    }
  };
  if constexpr (std::is_void_v<R>) {
    std::forward<Task>(task)();
    finish();
  } else {
    R result = std::forward<Task>(task)();
    finish();
    return result;
  }
}

}  // namespace vantorel::core::operation
