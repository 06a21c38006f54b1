/*
 * Checks the order on every pair of a table listed in ascending order, on a sort with repeated
 * zeros and NaNs of both signs, and on NaNs with different payloads. Expected results come from
 * table positions or bit patterns, since the built-in double comparisons cannot tell -0.0 from
 * +0.0 or rank a NaN.
 */
#include "base/total_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantorel::base {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive double has bit pattern 1, so -kTiny, -0.0, 0.0 and kTiny get the adjacent
// keys -2, -1, 0 and 1.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// Ascending in the total order; every pair must compare by position.
const double kAscending[] = {
    -kNaN, -kInf, -1e300, -1.0, -kTiny, -0.0, 0.0, kTiny, 1e-300, 1.0,
    1.5,   1e300, kInf,   kNaN,
};

TEST(TotalOrder, EveryPairComparesByItsPosition) {
  constexpr std::size_t n = std::size(kAscending);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double a = kAscending[i];
      const double b = kAscending[j];
      EXPECT_EQ(total_order_compare(a, b), i <=> j) << i << " vs " << j;
      EXPECT_EQ(total_order_less(a, b), i < j) << i << " vs " << j;
    }
  }
}

TEST(TotalOrder, SortIsDeterministicWithZerosAndNaN) {
  std::vector<double> values{kNaN, 0.0, -0.0, 2.0, -kNaN, -0.0, -kInf, 0.0};
  std::sort(values.begin(), values.end(), total_order_less);
  const std::vector<double> expected{-kNaN, -kInf, -0.0, -0.0,
                                     0.0,   0.0,   2.0,  kNaN};
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Bits are compared because == would accept -0.0 in place of 0.0 and fail on every NaN.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(values[i]),
              std::bit_cast<std::uint64_t>(expected[i]))
        << "position " << i;
  }
}

// NaNs with different payloads are distinct and ordered by payload, with
// the sign flipping the order.
TEST(TotalOrder, NaNPayloadsAreOrdered) {
  const double quiet = std::bit_cast<double>(std::uint64_t{0x7ff8000000000000});
  const double signalling = std::bit_cast<double>(std::uint64_t{0x7ff0000000000001});
  EXPECT_TRUE(total_order_less(kInf, signalling));
  EXPECT_TRUE(total_order_less(signalling, quiet));
  // -quiet has the key 0x8007ffffffffffff, below the key 0x800ffffffffffffe of -signalling, so the
  // larger payload comes first among negative NaNs.
  EXPECT_TRUE(total_order_less(-quiet, -signalling));
  EXPECT_TRUE(total_order_less(-signalling, -kInf));
  EXPECT_EQ(total_order_compare(quiet, quiet), std::strong_ordering::equal);
}

}  // namespace
}  // namespace vantorel::base
