/*
 * Exercises intersect_candidate_pairs with stub callbacks instead of real geometry. The stubs
 * derive their answer from the pair's own index, so a result in the wrong slot shows up as a wrong
 * count or tag. Order, failure, empty input and cancellation are covered.
 */
#include "kernel/solid/pipeline/phase_jobs.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::solid {
namespace {

// `tag` becomes the x of the only polyline point, where the order test reads it back.
IntersectionRecord record(double tag) {
  const geometry::Surface plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  return {IntersectionCurve{plane, plane, {}}, {{tag, 0, 0}}, 0, 1};
}

TEST(IntersectCandidatePairs, ResultsInPairOrderAndNoneWhenOnePairFails) {
  std::vector<CandidatePair> pairs;
  for (std::size_t i = 0; i < 64; ++i) pairs.push_back({i, i + 1});
  auto by_pair = [](const CandidatePair& p) -> std::optional<std::vector<IntersectionRecord>> {
    std::vector<IntersectionRecord> out;
    // Pair 5 yields two records tagged 5; pair 6 yields an empty list, which counts as an answer,
    // not as none.
    for (std::size_t k = 0; k < p.a % 3; ++k) out.push_back(record(static_cast<double>(p.a)));
    return out;
  };
  // 1 runs in a one-slot arena, without parallel workers; 0 runs in the caller's default arena.
  for (int threads : {1, 0}) {
    std::optional<std::vector<std::vector<IntersectionRecord>>> r;
    auto run = [&] { r = intersect_candidate_pairs(pairs, by_pair, std::nullopt); };
    if (threads == 1) {
      tbb::task_arena(1).execute(run);
    } else {
      run();
    }
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
      ASSERT_EQ((*r)[i].size(), i % 3);
      if (!(*r)[i].empty()) {
        EXPECT_EQ((*r)[i][0].polyline[0].x, static_cast<double>(i));
      }
    }
  }
  auto one_fails = [&](const CandidatePair& p) -> std::optional<std::vector<IntersectionRecord>> {
    if (p.a == 40) return std::nullopt;
    return by_pair(p);
  };
  // Pair 40 alone voids the answers of the other 63.
  EXPECT_FALSE(intersect_candidate_pairs(pairs, one_fails, std::nullopt));
  const auto empty = intersect_candidate_pairs({}, by_pair, std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(IntersectCandidatePairs, ARaisedTokenStopsBeforeThePairs) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  int calls = 0;
  auto count = [&](const CandidatePair&) -> std::optional<std::vector<IntersectionRecord>> {
    ++calls;
    return std::vector<IntersectionRecord>{};
  };
  // The token is tested before each callback, so `calls` must stay 0.
  EXPECT_THROW(intersect_candidate_pairs({{0, 0}, {0, 1}}, count, token), Cancelled);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vantorel::kernel::solid
