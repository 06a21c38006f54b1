#include "base/checked.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::base {
namespace {

std::string panic_text(auto&& action) {
  try {
    action();
  } catch (const KernelPanic& stop) {
    return stop.what();
  }
  return "no panic";
}

TEST(Checked, InRangeIndicesReachTheElement) {
  std::vector<int> values{10, 20, 30};
  checked_at(values, 1) = 21;
  EXPECT_EQ(values[1], 21);
  EXPECT_EQ(checked_at(std::as_const(values), std::int8_t{2}), 30);
  EXPECT_EQ(checked_at(values, std::size_t{0}), 10);

  const int raw[] = {4, 5};
  EXPECT_EQ(checked_at(raw, 1L), 5);
  std::array<char, 2> letters{'a', 'b'};
  EXPECT_EQ(checked_at(letters, 1u), 'b');
  const std::string text = "xyz";
  EXPECT_EQ(checked_at(text, 2), 'z');
  std::span<const int> view(raw);
  EXPECT_EQ(checked_at(view, 0), 4);
}

TEST(Checked, OutOfRangeIndicesPanicWithTheLengthAndIndex) {
  const std::vector<double> three{1.0, 2.0, 3.0};
  const std::vector<double> empty;
  EXPECT_EQ(panic_text([&] { (void)checked_at(three, 5); }),
            "index out of bounds: the len is 3 but the index is 5");
  EXPECT_EQ(panic_text([&] { (void)checked_at(three, 3u); }),
            "index out of bounds: the len is 3 but the index is 3");
  EXPECT_EQ(panic_text([&] { (void)checked_at(three, -1); }),
            "index out of bounds: the len is 3 but the index is -1");
  EXPECT_EQ(panic_text([&] { (void)checked_at(empty, 0); }),
            "index out of bounds: the len is 0 but the index is 0");
  // Must not wrap around to a small position when narrowed.
  EXPECT_EQ(panic_text([&] {
              (void)checked_at(three, std::numeric_limits<std::int64_t>::min());
            }),
            "index out of bounds: the len is 3 but the index is "
            "-9223372036854775808");
  EXPECT_EQ(panic_text([&] {
              (void)checked_at(three, std::numeric_limits<std::uint64_t>::max());
            }),
            "index out of bounds: the len is 3 but the index is "
            "18446744073709551615");
}

TEST(Checked, BoundsTestWithoutPanic) {
  EXPECT_TRUE(index_in_bounds(0, 1));
  EXPECT_FALSE(index_in_bounds(1, 1));
  EXPECT_FALSE(index_in_bounds(-1, 5));
  EXPECT_FALSE(index_in_bounds(std::int16_t{-32768}, 100000));
  EXPECT_EQ(checked_index(std::int16_t{7}, 8), 7u);
}

}  // namespace
}  // namespace vantorel::base
