#include "kernel/meshing/cdt_edge_keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>

namespace vantorel::kernel::meshing {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A long run of inserts and erases over few keys (so that probes collide,
// slots are vacated and reused, and the table grows and is rebuilt) answers
// every query as an ordered set does, the two keys that mark slots included.
TEST(EdgeKeySet, AnswersAsAnOrderedSetThroughCollisionsErasesAndGrowth) {
  struct Case {
    std::uint64_t base;
    std::uint64_t spread;
  };
  const Case cases[] = {
      {0, 64},             // dense small keys
      {kMax - 40, 41},     // the marker keys and their neighbours
      {1ULL << 32, 5000},  // edge keys of vertex 1 and many partners
  };
  for (const Case& c : cases) {
    std::mt19937_64 random(0x5eed0f3d9e1ULL + c.base);
    EdgeKeySet keys;
    std::set<std::uint64_t> reference;
    for (int step = 0; step < 40000; ++step) {
      const std::uint64_t key = c.base + random() % c.spread;
      const bool add = random() % 3 != 0;
      if (add) {
        EXPECT_EQ(keys.insert(key), reference.insert(key).second) << key;
      } else {
        EXPECT_EQ(keys.erase(key), reference.erase(key) == 1) << key;
      }
      ASSERT_EQ(keys.size(), reference.size());
      ASSERT_EQ(keys.empty(), reference.empty());
    }
    for (std::uint64_t k = 0; k < c.spread; ++k)
      EXPECT_EQ(keys.count(c.base + k), reference.count(c.base + k)) << c.base + k;
  }
}

TEST(EdgeKeySet, ReservingKeepsEveryKey) {
  EdgeKeySet keys;
  for (std::uint64_t k = 0; k < 100; ++k) keys.insert(k * 7919);
  keys.reserve(10000);
  keys.insert(kMax);
  EXPECT_EQ(keys.size(), 101u);
  for (std::uint64_t k = 0; k < 100; ++k) EXPECT_EQ(keys.count(k * 7919), 1u);
  EXPECT_EQ(keys.count(kMax), 1u);
  EXPECT_EQ(keys.count(kMax - 1), 0u);
  EXPECT_EQ(keys.count(3), 0u);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
