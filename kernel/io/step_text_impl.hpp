#pragma once
// Pieces shared by the STEP entity writers of this folder.
#include <cstddef>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "kernel/io/step_text.hpp"

namespace vantorel::kernel::io::step_text_detail {

// The degree of a B-spline direction (knots − count − 1), or the
// TooShortKnotVector text when there are too few knots.
base::Result<std::size_t, std::string> degree(std::size_t knots, std::size_t count);

// A single real after the same check as write_real_list.
StepWriteResult write_checked_real(double x, std::string& out);

// Runs `write` (a callable taking `out`, returning StepWriteResult); when it
// refuses, `out` is cut back to what it held before.
template <class F>
StepWriteResult all_or_nothing(std::string& out, F&& write) {
  const std::size_t mark = out.size();
  StepWriteResult result = std::forward<F>(write)(out);
  if (!result) out.resize(mark);
  return result;
}

}  // namespace vantorel::kernel::io::step_text_detail

// Passes a refusal on: `VANTOREL_STEP_TRY(write_x(...));`.
#define VANTOREL_STEP_TRY(expression)                  \
  do {                                                 \
    ::vantorel::kernel::io::StepWriteResult step_try_result_ = (expression); \
    if (!step_try_result_) return step_try_result_;    \
  } while (false)
