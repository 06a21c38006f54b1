/*
 * Checks parsing, writing, comparison, comment removal and insertion, mostly by turning literal
 * text into a tree and comparing the written form. Since that form shows member order and number
 * kind, one string comparison covers both.
 */
#include "shell/clients/config_value.hpp"

#include <gtest/gtest.h>

namespace vantorel::shell::clients {
namespace {

TEST(ConfigValue, KeepsMemberOrderAndARepeatedKeyAtItsFirstPlaceWithItsLastValue) {
  const ConfigValue v =
      parse_config_value(R"({"z": 1, "a": {"y": [true, null]}, "z": "last", "m": -2})").value();
  // Four members in the text give three here, because the second "z" replaces the first one's
  // value.
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].key, "z");
  EXPECT_EQ(v.members[0].value.string, "last");
  EXPECT_EQ(v.members[1].key, "a");
  EXPECT_EQ(v.members[2].value.kind, ConfigValue::Kind::kSigned);
  EXPECT_EQ(write_config_pretty(v),
            "{\n  \"z\": \"last\",\n  \"a\": {\n    \"y\": [\n      true,\n      null\n    ]\n  "
            "},\n  \"m\": -2\n}");
}

TEST(ConfigValue, NumbersKeepTheirKind) {
  const ConfigValue a = parse_config_value(R"({"n": 1})").value();
  const ConfigValue b = parse_config_value(R"({"n": 1.0})").value();
  EXPECT_FALSE(config_value_eq(a, b));
  EXPECT_TRUE(config_value_eq(a, parse_config_value(R"({"n":1})").value()));
  EXPECT_EQ(write_config_pretty(b), "{\n  \"n\": 1.0\n}");
  // The largest unsigned 64-bit value fits neither a signed integer nor, exactly, a double, so it
  // survives only through the unsigned kind.
  EXPECT_EQ(write_config_pretty(parse_config_value("18446744073709551615").value()),
            "18446744073709551615");
  // The same members in another order differ.
  EXPECT_FALSE(config_value_eq(parse_config_value(R"({"a":1,"b":2})").value(),
                               parse_config_value(R"({"b":2,"a":1})").value()));
}

TEST(ConfigValue, StrictReadingRefusesWithAPosition) {
  // In turn: a comma before the closing brace, text after the value, a comment, and single quotes.
  for (const char* text : {"{\"a\": 1,}", "{\"a\": 1} x", "// c\n{}", "{'a': 1}"}) {
    auto r = parse_config_value(text);
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(r.error().has_position()) << text;
  }
  // One level beyond the nesting limit of 128 is refused, while 100 levels pass.
  EXPECT_FALSE(parse_config_value(std::string(129, '[') + std::string(129, ']')));
  EXPECT_TRUE(parse_config_value(std::string(100, '[') + std::string(100, ']')));
}

TEST(StripJsonComments, DropsCommentsAndClosingCommasOnly) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"{\"a\": 1, // one\n}", "{\"a\": 1, \n}"},
      {"{\"u\": \"http://x/*y*/\"}", "{\"u\": \"http://x/*y*/\"}"},
      {"[1, /* two */ 2,\n]", "[1,  2\n]"},
      {"{\"q\": \"a\\\"//b\"}", "{\"q\": \"a\\\"//b\"}"},
      {"[1 /*/ still comment */]", "[1 ]"},
      {"[1, 2 /* open", "[1, 2 "},
      {"a,", "a,"},
      {"x / y", "x / y"},
      {"[1,// c\n]", "[1,\n]"},
  };
  for (const Row& r : rows) EXPECT_EQ(strip_json_comments(r.in), r.out) << r.in;
  // A comma before a comment before the bracket needs the second pass.
  const std::string once = strip_json_comments("[1, /* c */ ]");
  // In the first pass the comma is followed by a space and a slash, so it stays. With the comment
  // gone, the second pass finds the bracket behind two spaces and drops the comma.
  EXPECT_EQ(once, "[1,  ]");
  EXPECT_EQ(strip_json_comments(once), "[1  ]");
}

TEST(ConfigObjectInsert, ReplacesInPlaceOrAppends) {
  ConfigValue o = parse_config_value(R"({"a":1,"b":2})").value();
  // "a" changes from a number to a string yet stays ahead of "b"; the new key "c" goes last.
  config_object_insert(o, "a", ConfigValue::text("x"));
  config_object_insert(o, "c", ConfigValue::array());
  EXPECT_EQ(write_config_pretty(o), "{\n  \"a\": \"x\",\n  \"b\": 2,\n  \"c\": []\n}");
}

}  // namespace
}  // namespace vantorel::shell::clients
