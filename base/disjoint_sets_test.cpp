#include "base/disjoint_sets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vantorel::base {
namespace {

// The same partition reached by unions in opposite orders names each set by
// its lowest member both times: callers key maps by root.
TEST(DisjointSets, EveryRootIsTheLowestMemberWhateverTheUnionOrder) {
  const std::vector<std::pair<std::size_t, std::size_t>> unions = {
      {7, 3}, {3, 5}, {9, 8}, {5, 1}, {8, 6}, {2, 2}};
  const std::vector<std::size_t> expected = {0, 1, 2, 1, 4, 1, 6, 1, 6, 6};
  for (const bool reversed : {false, true}) {
    DisjointSets<> sets(expected.size());
    for (std::size_t k = 0; k < unions.size(); ++k) {
      const auto [a, b] = unions[reversed ? unions.size() - 1 - k : k];
      if (reversed) {
        sets.unite(b, a);
      } else {
        sets.unite(a, b);
      }
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(sets.find(i), expected[i]) << "element " << i << (reversed ? " reversed" : "");
  }
}

TEST(DisjointSets, UniteSaysWhetherTwoSetsBecameOne) {
  DisjointSets<std::uint32_t> sets(4);
  EXPECT_TRUE(sets.unite(2, 3));
  EXPECT_FALSE(sets.unite(3, 2));
  EXPECT_FALSE(sets.unite(1, 1));
  EXPECT_TRUE(sets.unite(3, 0));
  EXPECT_FALSE(sets.unite(2, 0));
  EXPECT_EQ(sets.find(3), 0u);
  EXPECT_EQ(sets.find(1), 1u);
}

// A long chain, found from its far end, still answers after the paths have
// been shortened, and reset() starts over with singletons.
TEST(DisjointSets, LongChainsAndResetKeepAnswers) {
  constexpr std::size_t n = 10000;
  DisjointSets<> sets(n);
  for (std::size_t i = n - 1; i > 0; --i) sets.unite(i, i - 1);
  for (std::size_t i = n; i-- > 0;) ASSERT_EQ(sets.find(i), 0u) << i;
  sets.reset(3);
  EXPECT_EQ(sets.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sets.find(i), i);
}

TEST(DisjointSets, AnIndexOutsideTheSetsIsAStop) {
  DisjointSets<> sets(3);
  try {
    sets.unite(1, 3);
    FAIL() << "no stop";
  } catch (const KernelPanic& stop) {
    EXPECT_STREQ(stop.what(), "index out of bounds: the len is 3 but the index is 3");
  }
}

}  // namespace
}  // namespace vantorel::base
