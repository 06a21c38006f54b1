#pragma once
// The refinement rule of the circular surface driver, apart so that its
// cases can be checked one by one (used by circular_surface.cpp and its
// test only).
#include <optional>

namespace vantorel::kernel::fillet::detail {

enum class PassVerdict {
  kReturnThis,  // this pass's surface is the answer
  kReturnBest,  // the best earlier surface is (none when there is none)
  kRefine,      // double the sections; this surface, when built, becomes the best
};

// `best_fit` is the fit of the best surface so far (none on the first
// surface), `built` whether this pass made a surface, `fit` its fit and
// `last` whether no further pass may run. Without a best, a fit of at most 1
// or the last pass returns this surface. With one, a fit of at most 1, a fit
// that does not halve the best's, or the last pass ends the search with the
// better of the two (this one on a tie).
inline PassVerdict judge_refinement_pass(std::optional<double> best_fit, bool built, double fit,
                                         bool last) {
  if (!best_fit) {
    if (built && (fit <= 1.0 || last)) return PassVerdict::kReturnThis;
    return last ? PassVerdict::kReturnBest : PassVerdict::kRefine;
  }
  if (!built) return PassVerdict::kReturnBest;
  if (fit <= 1.0 || fit > *best_fit / 2.0 || last)
    return fit <= *best_fit ? PassVerdict::kReturnThis : PassVerdict::kReturnBest;
  return PassVerdict::kRefine;
}

}  // namespace vantorel::kernel::fillet::detail
