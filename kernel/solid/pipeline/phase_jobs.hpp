#pragma once
// The pipeline's jobs on the data-parallel pool. Two-sided jobs are one
// fork-join of the operands (each side runs with the caller's token
// installed; after both have ended, side A's error wins over side B's). The
// pair stage is an order-preserving parallel loop that checks the token
// itself before every pair and stops starting pairs once one has failed.
#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/solid/loops_store/candidate_pair.hpp"
#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// The meshed faces of both operands, tessellated at the same time at the
// pair's decision_chord of `tol`.
std::pair<std::vector<MeshedFace>, std::vector<MeshedFace>> mesh_operands(
    const BooleanTolerances& tol, std::span<const topology::Face> faces_a,
    std::span<const topology::Face> faces_b);

// Raises the cancellation when `token` is raised (no token: no test).
void check_token(const std::optional<CancelToken>& token);

// intersect(pair) → optional records, for every pair, results in pair order;
// none as soon as one pair yields none (pairs already running finish, no
// further pair starts). On none, `failed_pair` (when given) receives the
// lowest index of a pair that yields none, whatever the threads did: pairs
// below the first failure seen that were not run are run then, in order.
template <class Intersect>
std::optional<std::vector<std::vector<IntersectionRecord>>> intersect_candidate_pairs(
    const std::vector<CandidatePair>& pairs, const Intersect& intersect,
    const std::optional<CancelToken>& token, std::size_t* failed_pair = nullptr) {
  std::atomic<bool> stop{false};
  std::atomic<bool> none{false};
  // 0 not run, 1 answered, 2 failed.
  std::vector<std::atomic<unsigned char>> state(pairs.size());
  auto results = parallel_map(
      pairs.size(), [&](std::size_t i) -> std::optional<std::vector<IntersectionRecord>> {
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        check_token(token);
        std::optional<std::vector<IntersectionRecord>> r = intersect(pairs[i]);
        if (!r) {
          state[i].store(2, std::memory_order_relaxed);
          none.store(true, std::memory_order_relaxed);
          stop.store(true, std::memory_order_relaxed);
          return std::nullopt;
        }
        state[i].store(1, std::memory_order_relaxed);
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        return r;
      });
  if (none.load()) {
    if (failed_pair) {
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        unsigned char s = state[i].load();
        if (s == 0) {
          check_token(token);
          s = intersect(pairs[i]) ? 1 : 2;
        }
        if (s == 2) {
          *failed_pair = i;
          break;
        }
      }
    }
    return std::nullopt;
  }
  std::vector<std::vector<IntersectionRecord>> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

}  // namespace vantorel::kernel::solid
