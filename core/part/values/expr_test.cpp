// Expr and Parameter: reading in the three modes, the integer and plain
// rules of their written text, strings, and value equality.
#include "core/part/values/expr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/part/testing/part_test_support.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {
namespace {

using namespace test_support;

constexpr const char* kNoMatch = "data did not match any variant of untagged enum Expr";

TEST(Expr, NumbersAndTextsReadEverythingElseIsRefused) {
  struct Case {
    const char* input;
    Expr expected;
  };
  const Case cases[] = {
      {"10", Expr(10.0)},
      {"-3", Expr(-3.0)},
      {"1.25", Expr(1.25)},
      {"18446744073709551615", Expr(18446744073709551615.0)},
      {"-9223372036854775808", Expr(-9223372036854775808.0)},
      {"\"10\"", Expr("10")},
      {"\"\"", Expr("")},
      {"\" 2*h + 5 \"", Expr(" 2*h + 5 ")},
  };
  for (const Case& c : cases) {
    auto from_value = json::from_value<Expr>(json::parse(c.input).value());
    ASSERT_TRUE(from_value) << c.input;
    EXPECT_EQ(from_value.value(), c.expected) << c.input;
    EXPECT_EQ(json::from_text<Expr>(c.input).value(), c.expected) << c.input;
  }
  EXPECT_TRUE(json::from_text<Expr>("\"10\"").value().is_text());
  expect_refusals<Expr>({
      {"null", kNoMatch, "="},
      {"true", kNoMatch, "="},
      {"[1]", kNoMatch, "="},
      {"{}", kNoMatch, "="},
      {R"({"a":[1,{"b":2}]})", kNoMatch, "="},
  });
  // From text the refusal stands where the enclosing value ends, as for
  // any alternative without a tag.
  EXPECT_EQ(text_outcome<std::vector<Expr>>("[1, [2, {\"a\": 3}]]"),
            std::string(kNoMatch) + " at line 1 column 18");
  EXPECT_EQ(text_outcome<ExprPoint2>("[1, null]"), std::string(kNoMatch) + " at line 1 column 9");
  EXPECT_EQ(text_outcome<Expr>("true"), kNoMatch);
}

TEST(Expr, WrittenByTheIntegerRule) {
  struct Case {
    Expr expr;
    const char* text;
  };
  const Case cases[] = {
      {5.0, "5"},
      {-3.0, "-3"},
      {2.5, "2.5"},
      {-0.0, "0"},
      {8999999999999999.0, "8999999999999999"},
      {9e15, "9000000000000000.0"},
      {1e16, "1e+16"},
      {1e-6, "1e-6"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {"w/2", "\"w/2\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact_text(c.expr), c.text);
    // Whatever spelling the writer is set to.
    EXPECT_EQ(json::to_text(c.expr, json::WriteOptions{false, &json::append_plain_float}), c.text);
  }
}

TEST(Expr, EqualityKeepsNumbersAndTextsApart) {
  EXPECT_NE(Expr(10.0), Expr("10"));
  EXPECT_EQ(Expr(0.0), Expr(-0.0));
  EXPECT_NE(Expr(std::nan("")), Expr(std::nan("")));
  EXPECT_EQ(Expr("a"), Expr(std::string("a")));
  EXPECT_EQ(Expr(0), Expr(0.0));
  EXPECT_EQ(Expr(-3), Expr(-3.0));
  EXPECT_NE(Expr("a"), Expr("a "));
}

constexpr const char* kParameterKeys =
    "unknown field `color`, expected one of `name`, `value`, `unit`, `min`, `max`, `description`";

TEST(Parameter, RefusalsInEachMode) {
  expect_refusals<Parameter>({
      {R"({"name":"h","value":"2*h"})", "ok", "="},
      {R"({"name":"h","value":null})", kNoMatch, "="},
      {R"({"name":"h","value":true})", kNoMatch, "="},
      {R"({"name":"h","value":1,"min":"0"})", "invalid type: string \"0\", expected f64", "="},
      {R"({"name":"h","value":1,"unit":5})", "invalid type: integer `5`, expected a string", "="},
      {R"({"name":"h","value":1,"description":[]})", "invalid type: sequence, expected a string", "="},
      {R"({"name":"h","value":1,"color":"red"})", kParameterKeys, "="},
      {R"({"name":"h","value":1,"Value":1})",
       "unknown field `Value`, expected one of `name`, `value`, `unit`, `min`, `max`, `description`", "="},
      // Members are visited in key order: "name" fails before "value".
      {R"({"value":null,"name":5})", "invalid type: integer `5`, expected a string", "="},
      {R"({"unit":"mm"})", "missing field `name`", "="},
      {R"({"name":"h"})", "missing field `value`", "="},
      {R"({"name":null,"value":1})", "invalid type: null, expected a string", "="},
      {R"(["h",5])", "ok", "="},
      {R"(["h",5,null,0,10,"d"])", "ok", "="},
      {R"(["h"])", "invalid length 1, expected struct Parameter with 6 elements", "="},
      {"[]", "invalid length 0, expected struct Parameter with 6 elements", "="},
      {R"(["h",5,null,0,10,"d",7])", "invalid length 7, expected fewer elements in array",
       "invalid length 7, expected 6 elements in sequence"},
      {"3", "invalid type: integer `3`, expected struct Parameter", "="},
      {"\"h\"", "invalid type: string \"h\", expected struct Parameter", "="},
  });
  // Text keeps the members' order: "value" is read first there.
  expect_text_refusals<Parameter>({
      {R"({"value":null,"name":5})", std::string(kNoMatch) + " at line 1 column 13"},
      {R"({"name":"h","value":1,"color":1})", std::string(kParameterKeys) + " at line 1 column 29"},
      {"{\"name\":\"h\",\n\"name\":\"i\",\"value\":1}", "duplicate field `name` at line 2 column 6"},
      {R"({"name":"h"})", "missing field `value` at line 1 column 12"},
  });
}

TEST(Parameter, ListsAreReadWholeOrNotAtAll) {
  expect_refusals<std::vector<Parameter>>({
      {"[]", "ok", "="},
      {"{}", "invalid type: map, expected a sequence", "="},
      {R"([{"name":"a","value":1},3])", "invalid type: integer `3`, expected struct Parameter", "="},
      {R"([{"name":"a","value":1},{"name":"b"},{"name":"c","value":1}])", "missing field `value`", "="},
  });
  const auto list = json::from_text<std::vector<Parameter>>(
                        R"([{"name":"a","value":1},{"name":"a","value":"2*a","unit":"mm"}])")
                        .value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "a");
  EXPECT_EQ(list[1].value, Expr("2*a"));
  EXPECT_EQ(list[1].unit, "mm");
  EXPECT_FALSE(list[0].unit.has_value());
  EXPECT_FALSE(list[1].min.has_value());
}

TEST(Parameter, CompactTextIsCanonical) {
  expect_round_trips<Parameter>({
      {R"({"name":"w","value":5})"},
      {R"({"name":"w","value":-3})"},
      {R"({"name":"w","value":2.5})"},
      {R"({"name":"w","value":9000000000000000.0})"},
      {R"({"name":"w","value":1e+16})"},
      {R"({"name":"w","value":"2*h","unit":"mm","min":0.0,"max":10.0,"description":"width"})"},
      {R"({"name":"w","value":10.0,"min":0,"max":10})", R"({"name":"w","value":10,"min":0.0,"max":10.0})"},
      {R"({"name":"w","value":-0.0,"min":-0.0,"max":1e-5})", R"({"name":"w","value":0,"min":-0.0,"max":0.00001})"},
      {R"({"value":2.50,"name":"w","unit":null,"max":1e-6})", R"({"name":"w","value":2.5,"max":1e-6})"},
      {R"({"name":"w","value":18446744073709551615})", R"({"name":"w","value":1.8446744073709552e+19})"},
      {R"({"name":"w","value":1E16})", R"({"name":"w","value":1e+16})"},
      {R"(["w",5,null,0])", R"({"name":"w","value":5,"min":0.0})"},
      {R"({"name":"a\"b\\c\nd\u0001\u001f\té/","value":"\u00e9"})",
       R"({"name":"a\"b\\c\nd\u0001\u001f\té/","value":"é"})"},
  });
}

TEST(Parameter, PrettyAndSortedTexts) {
  Parameter p;
  p.name = "w";
  p.value = 10.0;
  p.min = 0.0;
  p.description = "d";
  EXPECT_EQ(to_pretty_text(p), "{\n  \"name\": \"w\",\n  \"value\": 10,\n  \"min\": 0.0,\n  \"description\": \"d\"\n}");
  EXPECT_EQ(to_sorted_pretty_text(p),
            "{\n  \"description\": \"d\",\n  \"min\": 0.0,\n  \"name\": \"w\",\n  \"value\": 10\n}");
  const json::Value v = to_json_value(p);
  EXPECT_TRUE(v.find("value")->as_number().is_u64());
  EXPECT_TRUE(v.find("min")->as_number().is_f64());
  EXPECT_EQ(v.find("max"), nullptr);
  std::string out = "[";
  append_compact_text(out, p);
  EXPECT_EQ(out, R"([{"name":"w","value":10,"min":0.0,"description":"d"})");
}

TEST(Parameter, EqualityComparesEveryField) {
  Parameter base;
  base.name = "w";
  base.value = 1.0;
  const Parameter copy = base;
  EXPECT_EQ(copy, base);
  std::vector<Parameter> changed(6, base);
  changed[0].name = "W";
  changed[1].value = "1";
  changed[2].unit = "";
  changed[3].min = 0.0;
  changed[4].max = 0.0;
  changed[5].description = "";
  for (const Parameter& c : changed) EXPECT_NE(c, base) << to_compact_text(c);
}

}  // namespace
}  // namespace vantorel::core::part
