// The text reader's syntax rules, texts and positions: each input is read
// into a Value and the result written compactly, or the refusal compared
// with its full text.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vantorel::base::json
