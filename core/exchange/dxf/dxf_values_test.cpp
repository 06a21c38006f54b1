/*
 * Checks the value readers on tables of input text and expected result, covering signs, white
 * space, words, overflow and malformed text. Unreadable numbers are expected to give 0, while
 * unreadable group codes give no value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/exchange/dxf/dxf_values.hpp"

namespace vantorel::core::exchange {
namespace {

TEST(DxfValues, RealsTakeSignsWordsAndWhiteSpace) {
  struct Case {
    std::string text;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The no-break space literal is split before the 3, since a hex escape would otherwise swallow
  // that digit.
  const Case cases[] = {
      {"1.5", 1.5},      {" +2 ", 2},    {"-0.25", -0.25}, {".5", 0.5},      {"5.", 5},     {"1e3", 1000},
      {"1E-2", 0.01},    {"INF", inf},   {"-Infinity", -inf}, {"\xC2\xA0" "3\t", 3}, {"1e999", inf}, {"abc", 0},
      {"", 0},           {"+-1", 0},     {"1,5", 0},       {"0x10", 0},      {"nan(1)", 0}, {"1e", 0},
      {"\xA0" "7", 7},  // Latin-1 no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(dxf_real(c.text), c.value) << c.text;
  // NaN equals nothing, itself included, so it cannot sit in the table above.
  EXPECT_TRUE(std::isnan(dxf_real("NaN")));
}

TEST(DxfValues, IntegersFallBackToTheTruncatedReal) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"42", 42},   {" -7 ", -7}, {"+3", 3},  {"1.9", 1},   {"-1.9", -1},  {"1e3", 1000}, {"", 0},
      {"x", 0},     {"nan", 0},   {"9223372036854775808", INT64_MAX},       {"-1e300", INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(dxf_int(c.text), c.value) << c.text;
}

TEST(DxfValues, GroupCodesAreDigitsOnlyWithin32Bits) {
  EXPECT_EQ(read_group_code("+10"), 10);
  EXPECT_EQ(read_group_code("-1"), -1);
  EXPECT_EQ(read_group_code("1.5"), std::nullopt);
  // One more than the largest 32-bit integer.
  EXPECT_EQ(read_group_code("2147483648"), std::nullopt);
  EXPECT_EQ(read_group_code("+-1"), std::nullopt);
}

TEST(DxfValues, TextIsUtf8WhenValidElseLatin1) {
  EXPECT_EQ(decode_dxf_text("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(decode_dxf_text("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
  // Since the sequence is refused as UTF-8, its three bytes are each widened on their own, giving
  // six.
  EXPECT_EQ(decode_dxf_text("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");  // a surrogate is not UTF-8
}

}  // namespace
}  // namespace vantorel::core::exchange
