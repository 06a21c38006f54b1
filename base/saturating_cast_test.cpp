/*
 * Runs the same boundary checks for eight integer types, signed and unsigned from 8 to 64 bits,
 * then pins exact values near the 32- and 64-bit limits. Boundaries are derived from the type's
 * digits, so one test body fits every width.
 */
#include "base/saturating_cast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantorel::base {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class Int>
class SaturatingCast : public ::testing::Test {};

using IntegerWidths =
    ::testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                     std::int32_t, std::uint32_t, std::int64_t, std::uint64_t>;
TYPED_TEST_SUITE(SaturatingCast, IntegerWidths);

TYPED_TEST(SaturatingCast, SaturatesTruncatesAndMapsNaNToZero) {
  using Int = TypeParam;
  using Limits = std::numeric_limits<Int>;
  constexpr Int kMax = Limits::max();
  constexpr Int kMin = Limits::min();
  // 2^digits, the first value past the maximum.
  const double above = std::ldexp(1.0, Limits::digits);

  EXPECT_EQ(saturating_cast<Int>(kNaN), Int{0});
  EXPECT_EQ(saturating_cast<Int>(-kNaN), Int{0});
  EXPECT_EQ(saturating_cast<Int>(kInf), kMax);
  // For unsigned types the minimum is 0, so negative infinity lands there.
  EXPECT_EQ(saturating_cast<Int>(-kInf), kMin);
  EXPECT_EQ(saturating_cast<Int>(1e300), kMax);
  EXPECT_EQ(saturating_cast<Int>(-1e300), kMin);
  EXPECT_EQ(saturating_cast<Int>(above), kMax);
  // The largest double below 2^digits is still in range, so the plain cast on the expected side is
  // well defined. For int8_t it is just under 128 and gives 127.
  EXPECT_EQ(saturating_cast<Int>(std::nextafter(above, 0.0)),
            static_cast<Int>(std::nextafter(above, 0.0)));
  EXPECT_EQ(saturating_cast<Int>(2.99), Int{2});
  EXPECT_EQ(saturating_cast<Int>(-0.0), Int{0});
  // Truncation toward zero comes before any range question: −0.99 is 0 for unsigned types too.
  EXPECT_EQ(saturating_cast<Int>(-0.99), Int{0});
  if constexpr (Limits::is_signed) {
    EXPECT_EQ(saturating_cast<Int>(-above), kMin);
    // Just past the minimum: for int8_t a value slightly below −128 still gives −128.
    EXPECT_EQ(saturating_cast<Int>(std::nextafter(-above, -kInf)), kMin);
    EXPECT_EQ(saturating_cast<Int>(-2.99), Int{-2});
  } else {
    EXPECT_EQ(saturating_cast<Int>(-1.0), Int{0});
    EXPECT_EQ(saturating_cast<Int>(-2.99), Int{0});
  }
}

TEST(SaturatingCastEdges, ValuesNearTheTopOfSixtyFourBits) {
  // The double nearest to INT64_MAX is 2^63, one past the range.
  EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854775807.0),
            std::numeric_limits<std::int64_t>::max());
  // This is 2^63 − 1024, the largest double below 2^63, so it must convert exactly and not
  // saturate.
  EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854774784.0),
            std::int64_t{9223372036854774784});
  // Likewise 2^64 − 2048, where doubles lie 2048 apart.
  EXPECT_EQ(saturating_cast<std::uint64_t>(18446744073709549568.0),
            std::uint64_t{18446744073709549568u});
  // Below 2^31, so the maximum comes from truncation here, not from the clamp.
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.9), 2147483647);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.9),
            std::numeric_limits<std::int32_t>::min());
  // Proves that the conversion also works in a constant expression.
  static_assert(saturating_cast<std::uint8_t>(300.0) == 255);
}

}  // namespace
}  // namespace vantorel::base
