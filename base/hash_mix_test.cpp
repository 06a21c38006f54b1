#include "base/hash_mix.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vantorel::base {
namespace {

// Hash tables and memos keyed by these mixes depend on their exact bits;
// the expected values were worked out apart from this code.
TEST(HashMix, HashCombineKeepsItsFormulaAndItsArgumentOrder) {
  struct Case {
    std::size_t seed, value, expected;
  };
  const Case cases[] = {
      {0, 0, 0x9e3779b97f4a7c15},
      {1, 2, 0x9e3779b97f4a7c56},
      {2, 1, 0x9e3779b97f4a7c94},
      {0xffffffffffffffff, 1, 0x21c8864680b5842a},  // the sum wraps
      {0x123456789abcdef0, 42, 0x3dee7b06cf8db10b},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hash_combine(c.seed, c.value), c.expected) << c.seed << ", " << c.value;
}

TEST(HashMix, FibonacciHashMultipliesByTheGoldenRatioModulo64Bits) {
  struct Case {
    std::uint64_t x, expected;
  };
  const Case cases[] = {
      {0, 0},
      {1, 0x9e3779b97f4a7c15},
      {2, 0x3c6ef372fe94f82a},
      {0xffffffffffffffff, 0x61c8864680b583eb},
      {0x8000000000000000, 0x8000000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(fibonacci_hash(c.x), c.expected) << c.x;
  // Neighbouring keys land in far apart slots of a 4096-slot table.
  EXPECT_EQ(fibonacci_hash(1) >> 52, 0x9e3u);
  EXPECT_EQ(fibonacci_hash(2) >> 52, 0x3c6u);
}

// splitmix64 from seed 0 adds φ before each mix; its published first
// outputs check the finaliser.
TEST(HashMix, SplitmixFinaliserGivesSplitmix64Outputs) {
  EXPECT_EQ(splitmix64_finaliser(kGoldenRatio64), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(splitmix64_finaliser(2 * kGoldenRatio64), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(splitmix64_finaliser(0), 0u);
  EXPECT_EQ(splitmix64_finaliser(1), 0x5692161d100b05e5ULL);
}

}  // namespace
}  // namespace vantorel::base
