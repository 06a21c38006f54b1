/*
 * Checks parse_scale on parsed JSON values, one table for what it accepts and one for the exact
 * text of each refusal. Both tables mix numbers with strings, so they also run the text path and
 * the shared range check.
 */
#include "core/drawing/records/scale.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::core::drawing {
namespace {

namespace json = base::json;

TEST(ParseScale, AcceptsNumbersRatiosAndNumberTextsInRange) {
  const struct {
    json::Value value;
    double scale;
  } rows[] = {
      {json::Value(2), 2.0},         {json::Value(0.25), 0.25},    {json::Value("1:2"), 0.5},
      {json::Value(" 2 : 1 "), 2.0}, {json::Value("0.25"), 0.25},  {json::Value(1000), 1000.0},
      {json::Value("1e2"), 100.0},   {json::Value("+3"), 3.0},     {json::Value("1:4:"), 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(json::to_text(row.value));
    auto r = parse_scale(row.value);
    // A scale of 0.0 marks a row that must be refused; it cannot clash with a real result, because
    // zero is never accepted.
    if (row.scale == 0.0) {
      // "1:4:" splits at the first colon: "4:" is not a number.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "bad scale '1:4:'");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    // Exact comparison works because each expected value, such as 0.5 from 1/2, has an exact
    // double form.
    EXPECT_EQ(r.value(), row.scale);
  }
}

TEST(ParseScale, RefusesWithItsThreeSentences) {
  // "1:0", "0:0" and "inf" are readable as numbers, so they reach the range check and get its
  // sentence, while "abc" and "1:2:3" fail earlier as bad text. The row " 1:2:3 " shows that the
  // refusal quotes the text with its blanks, although parsing trims it.
  const struct {
    json::Value value;
    const char* refusal;
  } rows[] = {
      {json::Value(5000), "scale must be positive (got 5000)"},
      {json::Value(0), "scale must be positive (got 0)"},
      {json::Value(-2), "scale must be positive (got -2)"},
      {json::Value(1000.5), "scale must be positive (got 1000.5)"},
      {json::Value("1:0"), "scale must be positive (got inf)"},
      {json::Value("0:0"), "scale must be positive (got NaN)"},
      {json::Value("inf"), "scale must be positive (got inf)"},
      {json::Value(std::numeric_limits<double>::quiet_NaN()), "scale must be positive (got NaN)"},
      {json::Value("abc"), "bad scale 'abc'"},
      {json::Value(" 1:2:3 "), "bad scale ' 1:2:3 '"},
      {json::Value(""), "bad scale ''"},
      {json::Value("+-1"), "bad scale '+-1'"},
      {json::Value(true), "scale must be a number or a string like \"1:2\""},
      {json::Value(json::Value::Array{}), "scale must be a number or a string like \"1:2\""},
      {json::Value(nullptr), "scale must be a number or a string like \"1:2\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.refusal);
    auto r = parse_scale(row.value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), row.refusal);
  }
}

}  // namespace
}  // namespace vantorel::core::drawing
