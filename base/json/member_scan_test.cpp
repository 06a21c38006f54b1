/*
 * Feeds a table of texts through MemberScan, cut in several ways, and wants the same id from every
 * cutting. Where a text also parses to an object, the parse serves as a second judge of the
 * expected id. A separate test pins down the nesting limit and checks that its refusal can be told
 * from a plain syntax error.
 */
#include "base/json/member_scan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/budget.hpp"
#include "base/json/json.hpp"

namespace vantorel::base::json {
namespace {

// nested(2) gives "[[0]]": depth counts the brackets, not the number inside.
std::string nested(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

// The chunk size must not be zero, or the loop would never advance. The last substr is clipped to
// the end of the text, and the result is copied out before the scan goes away.
std::optional<Value> scanned_in_chunks(std::string_view text, std::size_t chunk) {
  // The table's id of 1100 digits is there to pass this bound of 1024 bytes.
  MemberScan scan("id", 1024);
  for (std::size_t at = 0; at < text.size(); at += chunk) scan.feed(text.substr(at, chunk));
  return scan.found();
}

TEST(MemberScan, FindsTheIdWhereverItStandsHoweverDeepTheRestNestsAndHoweverTheTextIsCut) {
  const std::string numbers = "[" + std::string(200'000, '0') + "]";  // past the first 128 KiB
  struct Case {
    std::string text;
    std::optional<Value> id;
  } const cases[] = {
      {R"({"id":7,"method":"status","params":[0,0,)", Value(7)},  // cut after the id
      {R"({"method":"status","params":{"a":[1,"]}"]},"id":"b"})", Value("b")},
      {R"({"method":"status","params":)" + numbers + R"(,"id":{"k":[1]}})", parse(R"({"k":[1]})").value()},
      {R"({"id":1,"params":)" + nested(200) + "}", Value(1)},
      {R"({"params":)" + nested(200) + R"(,"id":"deep"})", Value("deep")},
      {R"( { "id" : 5 , "m":"a\"],{"} )", Value(5)},
      {R"({"id":1,"x":0,"id":2})", Value(2)},                 // the last, as a parse keeps it
      {R"({"method":"status","params":{"id":3}})", std::nullopt},  // not the request's own
      {R"({"method":"x","params":[1,)", std::nullopt},          // cut before the id
      {R"({"id":12)", std::nullopt},                            // the id never ends
      {R"({"id":)" + std::string(1100, '1') + "}", std::nullopt},  // over the bound
      {R"({"id":[1,}})", std::nullopt},                         // no JSON value
      {R"([{"id":1}])", std::nullopt},
      {R"({"\u0069d":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    // One byte at a time splits every name, string and value, so any state not carried between
    // feeds would show. Seven bytes cut at places unrelated to the tokens.
    for (const std::size_t chunk : {c.text.size(), std::size_t{1}, std::size_t{7}}) {
      // Only the first 60 bytes are shown on failure, as one text runs to some 200,000.
      EXPECT_EQ(scanned_in_chunks(c.text, chunk), c.id) << c.text.substr(0, 60) << " in chunks of " << chunk;
    }
    // Where the text parses, the scan agrees with the parse.
    if (auto parsed = parse(c.text); parsed && parsed->is_object() && c.text.find("\\u") == std::string::npos) {
      const Value* id = parsed->find("id");
      EXPECT_EQ(c.id, id != nullptr ? std::optional<Value>(*id) : std::nullopt) << c.text.substr(0, 60);
    }
  }
}

TEST(ParseLimits, TheDepthLimitIsKnownApartFromFaultsOfTheText) {
  // The limit is inclusive: one level more is refused, and exactly depth_limit() levels parse.
  const auto deep = parse(nested(depth_limit() + 1));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(exceeds_depth(deep.error()));
  EXPECT_FALSE(exceeds_limits(deep.error()));
  EXPECT_TRUE(parse(nested(depth_limit())));
  // The comma before the bracket is a syntax error at depth two, so this refusal must not count as
  // one of depth.
  const auto broken = parse("[[1,]");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(exceeds_depth(broken.error()));
}

}  // namespace
}  // namespace vantorel::base::json
