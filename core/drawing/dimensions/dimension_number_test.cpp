/*
 * Feeds the number writer a table of values, decimals and expected texts, chosen for rounding,
 * negative zero, very large and non-finite input.
 */
#include "core/drawing/dimensions/dimension_number.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vantorel::core::drawing {
namespace {

TEST(FormatDimensionValue, WritesFixedDecimalsWithoutTrailingZeros) {
  struct Row {
    double value;
    std::uint8_t decimals;
    const char* text;
  };
  // 2.5 and 0.125 are exact ties and go to the even digit; 10.1 asks for 255 decimals and gets
  // six.
  const Row rows[] = {
      {12.5, 2, "12.5"},      {12.0, 2, "12"},        {0.0001, 3, "0"},       {-0.0004, 3, "0"},
      {100, 0, "100"},        {1.23456789, 9, "1.234568"}, {-12.26, 1, "-12.3"}, {2.5, 0, "2"},
      {0.125, 2, "0.12"},     {-0.0, 2, "0"},          {1e21, 0, "1000000000000000000000"},
      {std::numeric_limits<double>::infinity(), 2, "inf"}, {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
      {10.1, 255, "10.1"},
  };
  for (const auto& row : rows) EXPECT_EQ(format_dimension_value(row.value, row.decimals), row.text) << row.value;
}

}  // namespace
}  // namespace vantorel::core::drawing
