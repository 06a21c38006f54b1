#include "base/json/budget.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"

namespace vantorel::base::json {
namespace {

std::string repeated(std::string_view item, std::size_t n, std::string_view open = "[", std::string_view close = "]") {
  std::string out(open);
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ',';
    out += item;
  }
  out += close;
  return out;
}

constexpr std::size_t kValue = sizeof(Value);
constexpr std::size_t kMember = sizeof(Member);

TEST(HeldBytes, CountsSlotsKeysStringsAndBlocks) {
  const std::string key40(40, 'k');
  const std::string text40(40, 's');
  struct Case {
    std::string text;
    std::size_t held;
  } const cases[] = {
      {"0", kValue},
      {"[]", kValue},
      {"{}", kValue},
      {"[0]", kValue + 16 + kValue},
      {"[0,1,2]", kValue + 16 + 3 * kValue},
      {R"({"a":0})", kValue + 16 + kMember},
      // A key or string past the 15 bytes a string holds in itself has a
      // block of its own: 40 + 1 + 8 rounded up to 16.
      {"{\"" + key40 + "\":0}", kValue + 16 + kMember + 64},
      {"[\"" + text40 + "\"]", kValue + 16 + kValue + 64},
      {"\"" + std::string(15, 's') + "\"", kValue},
      {"\"" + std::string(16, 's') + "\"", kValue + 32},
      {R"({"a":[{}]})", kValue + 16 + kMember + 16 + kValue},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(held_bytes(*v), c.held) << c.text;
  }
}

TEST(ParseWithin, RefusesOneByteBelowWhatTheValueHolds) {
  // Keys and strings count: a budget that ignored them would let each of
  // these through one byte short.
  std::string long_keys = "{";
  for (int i = 0; i < 20; ++i) long_keys += (i ? ",\"" : "\"") + std::string(38, 'k') + std::to_string(10 + i) + "\":0";
  long_keys += "}";
  const std::string texts[] = {
      "[0,0,0]",
      repeated("{}", 50),
      long_keys,
      repeated("\"" + std::string(100, 'x') + "\"", 5),
      R"({"id":7,"method":"status","params":{"x":[[1,2],[3,[4,{"deep":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}]]]}})",
  };
  for (const std::string& text : texts) {
    const std::size_t held = held_bytes(parse(text).value());
    auto within = parse_within(text, held);
    ASSERT_TRUE(within) << text;
    EXPECT_EQ(*within, parse(text).value());
    auto over = parse_within(text, held - 1);
    ASSERT_FALSE(over) << text;
    EXPECT_TRUE(exceeds_limits(over.error())) << over.error().text();
    EXPECT_EQ(over.error().message, "more than " + std::to_string(held - 1) + " bytes of values");
  }
  EXPECT_EQ(parse_within(repeated("0", 1000), 1000).error().message, "more than 1000 bytes of values");
  EXPECT_EQ(parse_within(repeated("0", 1000), 16 * 1024).error().message, "more than 16 KiB of values");
  EXPECT_EQ(parse_within(repeated("0", 2'000'000), 40u << 20).error().message, "more than 40 MiB of values");
  // A syntax fault keeps its own refusal.
  EXPECT_FALSE(exceeds_limits(parse_within("[0,", 1 << 20).error()));
}

TEST(ParseWithin, TheDensestTextHoldsNoMoreThanItsTakenShare) {
  const std::string texts[] = {
      "0", "[]", "[0]", repeated("0", 1000), repeated("[0]", 1000), repeated("[[[[[[0]]]]]]", 300),
      repeated("{}", 1000), repeated("{\"\":0}", 500), repeated("\"\"", 1000), repeated("\"" + std::string(16, 'a') + "\"", 100),
      std::string(127, '[') + "0" + std::string(127, ']'),
  };
  for (const std::string& text : texts) {
    EXPECT_LE(held_bytes(parse(text).value()), most_held_bytes(text.size(), SIZE_MAX)) << text.substr(0, 40);
  }
  EXPECT_EQ(most_held_bytes(64u << 20, 40u << 20), 40u << 20);
}

TEST(MemberOf, ReadsUpToTheMemberAndNoFurther) {
  struct Case {
    std::string text;
    std::optional<Value> id;
  } const cases[] = {
      {R"({"id":7,"method":"status","params":[0,0,)", Value(7)},  // cut after the id
      {R"({"method":"x","params":{"a":[1,2]},"id":"b"})", Value("b")},
      {R"( {"id":[1,{"k":null}]})", parse(R"([1,{"k":null}])").value()},
      {R"({"method":"x","params":[1,)", std::nullopt},            // cut before the id
      {R"({"method":"x"})", std::nullopt},
      {R"([{"id":1}])", std::nullopt},
      {R"({"a" 1,"id":2})", std::nullopt},
      {R"({"id":)" + repeated("0", 100) + "}", std::nullopt},  // over the bound
  };
  for (const Case& c : cases) {
    EXPECT_EQ(member_of(c.text, "id", 1024), c.id) << c.text;
  }
}

TEST(MessageBudget, SharesAreRefusedWhenFullAndGivenBackWhenTheyEnd) {
  auto budget = std::make_shared<MessageBudget>(100);
  MessageBudget::Share a = budget->take(60);
  ASSERT_TRUE(a);
  EXPECT_FALSE(budget->take(41));
  MessageBudget::Share b = budget->take(40);
  ASSERT_TRUE(b);
  EXPECT_EQ(budget->held(), 100u);
  EXPECT_FALSE(budget->take(1));
  a.keep(10);  // trued up after the parse
  EXPECT_EQ(budget->held(), 50u);
  a.keep(30);  // never grows
  EXPECT_EQ(a.bytes(), 10u);
  {
    MessageBudget::Share moved = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(budget->held(), 50u);
  }
  EXPECT_EQ(budget->held(), 10u);
  a = MessageBudget::Share();
  EXPECT_EQ(budget->held(), 0u);
  EXPECT_FALSE(budget->take(101));
  // A line being collected grows its share chunk by chunk.
  MessageBudget::Share line = budget->take(0);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line.grow(70));
  MessageBudget::Share other = budget->take(20);
  EXPECT_FALSE(line.grow(11));
  EXPECT_EQ(line.bytes(), 70u);
  EXPECT_EQ(budget->held(), 90u);
  EXPECT_FALSE(MessageBudget::Share().grow(1));
}

TEST(MessageBudget, TheReserveIsReachedOnlyByTheSharesAllowedInIt) {
  using Room = MessageBudget::Room;
  auto budget = std::make_shared<MessageBudget>(100, 30);
  // Ordinary shares stop at 70, however they are taken or grown.
  MessageBudget::Share large = budget->take(0);
  EXPECT_TRUE(large.grow(60));
  EXPECT_FALSE(large.grow(11));
  EXPECT_FALSE(budget->take(11));
  MessageBudget::Share rest = budget->take(10);
  ASSERT_TRUE(rest);
  EXPECT_FALSE(budget->take(1, Room::kOrdinary));
  // A short message still finds the reserve, up to the capacity.
  MessageBudget::Share short_one = budget->take(0, Room::kWithReserve);
  ASSERT_TRUE(short_one);
  EXPECT_TRUE(short_one.grow(25, Room::kWithReserve));
  EXPECT_FALSE(short_one.grow(6, Room::kWithReserve));
  EXPECT_TRUE(budget->take(5, Room::kWithReserve));  // taken and given back at once
  EXPECT_EQ(budget->held(), 95u);
  // Once the ordinary shares have gone, the reserve's user does not keep
  // ordinary ones out beyond what it holds.
  large = MessageBudget::Share();
  rest = MessageBudget::Share();
  EXPECT_TRUE(budget->take(45));
  EXPECT_FALSE(budget->take(46));
  // A reserve larger than the capacity is all of it.
  EXPECT_FALSE(std::make_shared<MessageBudget>(10, 20)->take(1));
  EXPECT_TRUE(std::make_shared<MessageBudget>(10, 20)->take(10, Room::kWithReserve));
}

}  // namespace
}  // namespace vantorel::base::json
