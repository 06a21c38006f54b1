#pragma once
// The parallel step the adapter's boolean runs before it judges a result:
// both operand volumes (one fork-join pair) and a first boolean attempt, as
// the two halves of one outer fork-join. Every half runs with the caller's
// cancellation token installed on whichever worker takes it; after both
// halves of a pair have ended, the first half's error wins.
#include <optional>
#include <utility>
#include <vector>

#include "kernel/cancel/parallel.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// (volume of A, volume of B); `volume(shells, tol)` is the adapter's mesh
// volume.
template <class Volume>
std::pair<double, double> operand_volumes(const std::vector<topology::Shell>& shells_a, double tol_a,
                                          const std::vector<topology::Shell>& shells_b, double tol_b,
                                          const Volume& volume) {
  return fork_join([&] { return static_cast<double>(volume(shells_a, tol_a)); },
                   [&] { return static_cast<double>(volume(shells_b, tol_b)); });
}

struct BooleanAttemptEntry {
  std::uint8_t operand_pair = 0;
  double tolerance = 0.0;
};

// attempt(operand pair, tolerance) for the first entry; none (the
// no-attempt marker) for an empty list.
template <class Attempt>
auto boolean_attempt_job(const std::vector<BooleanAttemptEntry>& attempts, const Attempt& attempt)
    -> std::optional<std::remove_cvref_t<std::invoke_result_t<const Attempt&, std::uint8_t, double>>> {
  if (attempts.empty()) return std::nullopt;
  return attempt(attempts.front().operand_pair, attempts.front().tolerance);
}

// ((volume A, volume B), first attempt), computed in parallel.
template <class Volume, class Attempt>
auto volumes_and_first_attempt(const std::vector<topology::Shell>& shells_a, double tol_a,
                               const std::vector<topology::Shell>& shells_b, double tol_b,
                               const Volume& volume, const std::vector<BooleanAttemptEntry>& attempts,
                               const Attempt& attempt) {
  return fork_join([&] { return operand_volumes(shells_a, tol_a, shells_b, tol_b, volume); },
                   [&] { return boolean_attempt_job(attempts, attempt); });
}

}  // namespace vantorel::kernel::solid
