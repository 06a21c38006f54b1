/*
 * Checks how a tool result becomes text: doubles are rounded in place, then the writer lays the
 * value out with keys in rank order, short scalar arrays on one line and other filled containers
 * indented. The tests start from parsed JSON and compare with exact strings, so a change in
 * spacing, key order or number form fails them. The bbox tests cover the step that adds a size to
 * a min/max box before it is written.
 */
#include "apps/mcp/tools/answer/result_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Rounding has to come before writing: the writer rounds nothing itself, as the 1.5e-7 kept by
// WritesNumbersByTheirKind shows.
std::string rounded_text(std::string_view text) {
  json::Value v = parse(text);
  round_result_numbers(v);
  return result_json_text(v);
}

TEST(ResultJson, RoundsDoublesToFourDecimalsAndLeavesIntegers) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  // -0.00004 rounds to zero and loses its sign, while -0.00006 reaches -0.0001. 1.7e308 must come
  // back unchanged, although multiplying it by 10000 would overflow a double.
  const Row rows[] = {
      {"0.123456", "0.1235"}, {"2.00005", "2.0001"}, {"-0.00004", "0.0"},  {"-0.00006", "-0.0001"},
      {"7", "7"},             {"7.0", "7.0"},       {"-3", "-3"},
      {"1.7e308", "1.7e308"}, {"[0.00001, \"0.123456\", true]", "[0.0, \"0.123456\", true]"},
  };
  for (const Row& r : rows) EXPECT_EQ(rounded_text(r.in), r.out) << r.in;
}

TEST(ResultJson, WritesNumbersByTheirKind) {
  EXPECT_EQ(result_json_text(parse("[7, 7.0, 1e21, 1e16, 1.5e-7, 0.0333, -2]")), "[7, 7.0, 1e21, 1e16, 1.5e-7, 0.0333, -2]");
}

TEST(ResultJson, WritesTheWorkedExampleInRankOrder) {
  json::Value v = parse(R"({"volume": 1000.0, "bbox": {"min": [0.0, 0.0, 0.0], "max": [10.0, 10.0, 10.0]}, "name": "Plate"})");
  // The old box is read to build the new one before the entry is replaced.
  v.as_object().insert_or_assign("bbox", bbox_with_size(*v.find("bbox")));
  EXPECT_EQ(result_json_text(v),
            "{\n"
            "  \"name\": \"Plate\",\n"
            "  \"bbox\": {\n"
            "    \"min\": [0.0, 0.0, 0.0],\n"
            "    \"max\": [10.0, 10.0, 10.0],\n"
            "    \"size\": [10.0, 10.0, 10.0]\n"
            "  },\n"
            "  \"volume\": 1000.0\n"
            "}");
}

TEST(ResultJson, OrdersByRankThenBytesWithListsLast) {
  // Bodies precedes alpha because capitals sort before small letters by byte; it is not the key
  // bodies, which ranks with the lists at the end.
  EXPECT_EQ(result_json_text(parse(R"({"zeta": 1, "alpha": 2, "document": 3, "name": 4, "Bodies": 5, "bodies": 6})")),
            "{\n  \"name\": 4,\n  \"Bodies\": 5,\n  \"alpha\": 2,\n  \"zeta\": 1,\n  \"bodies\": 6,\n  \"document\": 3\n}");
  EXPECT_EQ(result_key_rank("running"), 0);
  EXPECT_EQ(result_key_rank("notices"), 53);
  EXPECT_EQ(result_key_rank("document"), 1008);
}

TEST(ResultJson, ScalarArrayStaysOnOneLineUpToOneHundredCharacters) {
  // 33 elements of "12" give 33 * 4 = 132 > 100; 25 give exactly 100.
  auto array_of = [](std::size_t n, std::string_view item) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + std::string(item);
    return parse(text + "]");
  };
  // 25 items of two digits take 50 characters, the 24 separators of two take 48 and the brackets
  // 2: 100 in all.
  const std::string at_limit = result_json_text(array_of(25, "12"));
  EXPECT_EQ(at_limit.size(), 100u);
  EXPECT_EQ(at_limit.find('\n'), std::string::npos);
  // 24 x "12" plus one "123": 101 characters, one element per line.
  json::Value over = array_of(24, "12");
  over.as_array().emplace_back(123);
  const std::string multi = result_json_text(over);
  EXPECT_EQ(multi.substr(0, 8), "[\n  12,\n");
  EXPECT_EQ(multi.substr(multi.size() - 7), "  123\n]");
  // A nested array breaks the outer one over lines however short it is, while empty containers
  // stay closed up.
  EXPECT_EQ(result_json_text(parse("[1, [2]]")), "[\n  1,\n  [2]\n]");
  EXPECT_EQ(result_json_text(parse("[[], {}]")), "[\n  [],\n  {}\n]");
}

TEST(ResultJson, EscapesKeysAndStrings) {
  EXPECT_EQ(result_json_text(parse(R"({"a\"b": "x\ny"})")), "{\n  \"a\\\"b\": \"x\\ny\"\n}");
}

TEST(ResultJson, BboxWithSizeCases) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  const Row rows[] = {
      {R"({"min": [0, 0, 0], "max": [1, 2, 3]})", R"({"max":[1,2,3],"min":[0,0,0],"size":[1.0,2.0,3.0]})"},
      {R"({"min": [5, 0, 0], "max": [1, 2, 3]})", "null"},
      {R"({"min": [0, 0]})", "null"},
      {R"({"min": [0, 0, 0], "max": [1, "2", 3]})", "null"},
      {R"({"x": 1})", R"({"x":1})"},
      {"null", "null"},
      {"\"box\"", "\"box\""},
  };
  for (const Row& r : rows) EXPECT_EQ(json::to_text(bbox_with_size(parse(r.in))), r.out) << r.in;
  // 1.7e308 minus -1.7e308 lies beyond the largest double, about 1.8e308, so that size is null and
  // not an infinity.
  json::Value huge(json::Map{{"min", json::Value::Array{-1.7e308, 0, 0}}, {"max", json::Value::Array{1.7e308, 0, 0}}});
  EXPECT_TRUE(bbox_with_size(huge).find("size")->as_array()[0].is_null());
}

TEST(ResultJson, WrittenTextParsesBackToTheRoundedValue) {
  // -0.0 and 1e-9 are the delicate members: both must survive rounding, writing and parsing as
  // equal values.
  json::Value v = parse(R"({"a": [1.23456789, -0.0, 3], "b": {"c": 1e-9, "d": "t"}, "e": 12345678.123456})");
  round_result_numbers(v);
  EXPECT_EQ(parse(result_json_text(v)), v);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
