#pragma once
// Pieces shared by the STEP entity writers of this folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/io/save/step_text.hpp"

namespace vantorel::kernel::io::step_text_detail {

// The degree of a B-spline direction (knots − count − 1), or the
// TooShortKnotVector text when there are too few knots.
base::Result<std::size_t, std::string> degree(std::size_t knots, std::size_t count);

// A single real after the same check as write_real_list.
StepWriteResult write_checked_real(double x, std::string& out);

// A knot vector as STEP writes it: the distinct values and how often each
// repeats. Only exactly equal neighbours form a run, since merging knots
// that merely lie close would write another curve; a knot that is not
// finite is refused with the writer's sentence. Both B-spline writers, for
// curves and for surfaces, use this one reduction.
struct KnotRuns {
  std::vector<double> values;
  std::vector<std::size_t> multiplicities;
};
base::Result<KnotRuns, std::string> knot_runs(const geometry::KnotVec& knots);

// Refuses a block of `count` instances from #first on whose last id would
// pass the 64-bit range and wrap around (to #0 and on).
StepWriteResult check_entity_ids(std::uint64_t first, std::uint64_t count);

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
