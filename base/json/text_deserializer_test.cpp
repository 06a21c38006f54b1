// The text reader's syntax rules, texts and positions: each input is read
// into a Value and the result written compactly, or the refusal compared
// with its full text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/json/json.hpp"

namespace vantorel::base::json {
namespace {

struct Case {
  std::string input;
  std::string expected;  // compact text of the Value, or "!" + refusal text
};

std::string outcome(const std::string& input) {
  auto v = parse(input);
  if (!v) return "!" + v.error().text();
  return to_text(v.value());
}

const Case kCases[] = {
    // Scalars and numbers: the three kinds stay apart.
    {"null", "null"},
    {" true ", "true"},
    {"18446744073709551615", "18446744073709551615"},
    {"18446744073709551616", "1.8446744073709552e19"},
    {"-9223372036854775808", "-9223372036854775808"},
    {"-9223372036854775809", "-9.223372036854776e18"},
    {"-0", "-0.0"},
    {"1.0", "1.0"},
    {"1e0", "1.0"},
    {"1E+2", "100.0"},
    {"0.1", "0.1"},
    {"1.7976931348623158e308", "1.7976931348623157e308"},
    {"1e-400", "0.0"},
    {"-1e-400", "-0.0"},
    {"0e99999999999", "0.0"},
    {"1e-99999999999", "0.0"},
    {"2.2250738585072011e-308", "2.225073858507201e-308"},
    {"123456789012345678901234567890", "1.2345678901234568e29"},
    // Strings: escapes, surrogate pairs, raw UTF-8.
    {R"("a\"\\\/\b\f\n\r\t")", R"("a\"\\/\b\f\n\r\t")"},
    {R"("\u00e9\u0000\ud83d\ude00")", "\"\xC3\xA9\\u0000\xF0\x9F\x98\x80\""},
    {"\"\xE2\x82\xAC\"", "\"\xE2\x82\xAC\""},
    // Containers; a key given twice keeps the last value, keys sorted.
    {R"({"b": 1, "a": [true, {}], "b": 2})", R"({"a":[true,{}],"b":2})"},
    {"[ ]", "[]"},
    // Syntax refusals with their positions (column = bytes on the line).
    {"", "!EOF while parsing a value at line 1 column 0"},
    {"  \n", "!EOF while parsing a value at line 2 column 0"},
    {"nul", "!EOF while parsing a value at line 1 column 3"},
    {"nulx", "!expected ident at line 1 column 4"},
    {"x", "!expected value at line 1 column 1"},
    {"\xEF\xBB\xBF{}", "!expected value at line 1 column 1"},
    {"[1,]", "!trailing comma at line 1 column 4"},
    {"[1 2]", "!expected `,` or `]` at line 1 column 4"},
    {"[", "!EOF while parsing a list at line 1 column 1"},
    {"[1", "!EOF while parsing a list at line 1 column 2"},
    {"[1,", "!EOF while parsing a value at line 1 column 3"},
    {"{", "!EOF while parsing an object at line 1 column 1"},
    {R"({"a" 1})", "!expected `:` at line 1 column 6"},
    {R"({"a")", "!EOF while parsing an object at line 1 column 4"},
    {R"({"a":1,})", "!trailing comma at line 1 column 8"},
    {R"({"a":1 "b":2})", "!expected `,` or `}` at line 1 column 8"},
    {"{1:2}", "!key must be a string at line 1 column 2"},
    {"1 2", "!trailing characters at line 1 column 3"},
    {"\"abc", "!EOF while parsing a string at line 1 column 4"},
    {R"("\x")", "!invalid escape at line 1 column 3"},
    {R"("\u12x4")", "!invalid escape at line 1 column 7"},
    {R"("\u12")", "!EOF while parsing a string at line 1 column 6"},
    {"\"a\nb\"", "!control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"\"a\x01\"", "!control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {R"("\udc00")", "!lone leading surrogate in hex escape at line 1 column 7"},
    {R"("\ud800\u0041")", "!lone leading surrogate in hex escape at line 1 column 13"},
    {R"("\ud800")", "!unexpected end of hex escape at line 1 column 8"},
    {R"("\ud800\n")", "!unexpected end of hex escape at line 1 column 9"},
    {"\"\xFF\"", "!invalid unicode code point at line 1 column 3"},
    {"\"\xED\xA0\x80\"", "!invalid unicode code point at line 1 column 5"},
    {"01", "!invalid number at line 1 column 2"},
    {"-", "!EOF while parsing a value at line 1 column 1"},
    {"-a", "!invalid number at line 1 column 2"},
    {"1.", "!EOF while parsing a value at line 1 column 2"},
    {"1.x", "!invalid number at line 1 column 3"},
    {"1e", "!EOF while parsing a value at line 1 column 2"},
    {"1e+x", "!invalid number at line 1 column 4"},
    {"1e400", "!number out of range at line 1 column 5"},
    {"-1.5e400", "!number out of range at line 1 column 8"},
    {"1e99999999999", "!number out of range at line 1 column 12"},
    {"1.7976931348623159e308", "!number out of range at line 1 column 22"},
    // Positions on a first, a middle and a last line.
    {"x\n[]\n", "!expected value at line 1 column 1"},
    {"{\n  \"a\": 1,\n  \"b\": x\n}", "!expected value at line 3 column 8"},
    {"[\n1\n]\n2", "!trailing characters at line 4 column 1"},
};

TEST(TextReader, ReadsOrRefusesWithTheReadersTexts) {
  for (const Case& c : kCases) {
    EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
    // The Value mapping over the general text source agrees with parse().
    auto mapped = from_text<Value>(c.input);
    EXPECT_EQ(mapped ? to_text(mapped.value()) : "!" + mapped.error().text(), c.expected) << "input: " << c.input;
    // So does the text read in key order, refusals and positions alike.
    auto in_order = from_text_in_key_order<Value>(c.input);
    EXPECT_EQ(in_order ? to_text(in_order.value()) : "!" + in_order.error().text(), c.expected)
        << "in key order: " << c.input;
  }
}

TEST(TextReader, RefusesTheHundredTwentyEighthNestingLevel) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(outcome(ok), ok);
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(outcome(deep), "!recursion limit exceeded at line 1 column 128");
  const std::string objects = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "{\"a\":";
    return s;
  }();
  EXPECT_EQ(outcome(objects), "!recursion limit exceeded at line 1 column 636");
}

TEST(TextReader, AValueBudgetCountsEveryValueAndRefusesWhereItIsMet) {
  struct BudgetCase {
    std::string input;
    std::size_t max_values;
    std::string expected;
  };
  const BudgetCase cases[] = {
      {"[1,2,3]", 4, "[1,2,3]"},  // the array and its three numbers
      {"[1,2,3]", 3, "!more than 3 values at line 1 column 6"},
      {R"({"a":{},"b":[]})", 3, R"({"a":{},"b":[]})"},  // keys cost nothing
      {R"({"a":{},"b":[]})", 2, "!more than 2 values at line 1 column 13"},
      {R"(["x","y"])", 1, "!more than 1 values at line 1 column 2"},
      {"7", 0, "!more than 0 values at line 1 column 1"},
      // Syntax refusals before the bound keep their own texts.
      {"[1,x]", 2, "!expected value at line 1 column 4"},
  };
  for (const BudgetCase& c : cases) {
    auto v = parse(c.input, ParseLimits{c.max_values});
    EXPECT_EQ(v ? to_text(v.value()) : "!" + v.error().text(), c.expected) << c.input;
    if (!v) {
      EXPECT_EQ(exceeds_limits(v.error()), c.expected.find("values at") != std::string::npos) << c.input;
    }
  }
  EXPECT_FALSE(exceeds_limits(parse("[1,").error()));
  EXPECT_FALSE(exceeds_limits(Error{"more than a few values", 1, 1}));
}

TEST(TextReader, ABudgetStopsAHugeArrayEarly) {
  // Two million elements of each cheap kind stop at the bound.
  for (const std::string item : {"0", "{}", "\"ab\"", "[]"}) {
    std::string text = "[";
    for (int i = 0; i < 2'000'000; ++i) text += item + ",";
    text.back() = ']';
    auto v = parse(text, ParseLimits{10'000});
    ASSERT_FALSE(v) << item;
    EXPECT_TRUE(exceeds_limits(v.error())) << v.error().text();
    // The array is the first value, so the element that meets the bound
    // is the ten-thousandth.
    EXPECT_EQ(v.error().column, 2 + 9'999 * (item.size() + 1)) << item;
    EXPECT_TRUE(parse(text, ParseLimits{2'000'001}));
  }
}

TEST(TextReader, ArrayLengthCountsWithoutBuildingAndOnlyValidArrays) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"[]", 0}, {" [1, {\"a\": [2, 3]}, \"x\"] ", 3}, {"[[],[],[]]", 3},
      {"{}", std::nullopt}, {"[1,]", std::nullopt}, {"[1] 2", std::nullopt}, {"", std::nullopt},
      {"\"[1]\"", std::nullopt}};
  for (const auto& [text, n] : cases) EXPECT_EQ(array_length(text), n) << text;
}

TEST(TextReader, KeyOrderLeavesOutTheNamedRootMemberAndSetsItAside) {
  const std::string text = R"({"b":{"x":1},"a":[1,2],"b":{"y":[2,"q\"t"]}})";
  struct Row {
    std::string text;
    std::string_view left_out;
    const char* read;        // compact text of the Value read
    const char* set_aside;   // compact text of the member set aside, "" for none
  };
  const Row rows[] = {
      {text, "", R"({"a":[1,2],"b":{"y":[2,"q\"t"]}})", ""},
      {text, "b", R"({"a":[1,2]})", R"({"y":[2,"q\"t"]})"},
      {text, "a", R"({"b":{"y":[2,"q\"t"]}})", "[1,2]"},
      {text, "c", R"({"a":[1,2],"b":{"y":[2,"q\"t"]}})", ""},
      // Only the root object's member is left out; an array root has none.
      {R"([{"b":1}])", "b", R"([{"b":1}])", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " less " + std::string(row.left_out));
    std::optional<Value> aside = Value(1);
    auto read = from_text_in_key_order<Value>(row.text, row.left_out, &aside);
    ASSERT_TRUE(read);
    EXPECT_EQ(to_text(read.value()), row.read);
    EXPECT_EQ(aside ? to_text(*aside) : "", row.set_aside);
  }
}

}  // namespace
}  // namespace vantorel::base::json
