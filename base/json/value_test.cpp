/*
 * Pins down two rules of the value tree: an object's members stay sorted by key with one entry per
 * key, and a number's integer or float kind takes part in equality.
 */
#include "base/json/value.hpp"

#include <gtest/gtest.h>

#include "base/panic.hpp"

namespace vantorel::base::json {
namespace {

TEST(Value, ObjectsKeepKeysSortedAndUnique) {
  // Keys order by their bytes, so "B" (0x42) comes before "a" (0x61); of the two "b" members the
  // later, 3, stays.
  Map m = Map::from_members({{"b", 1}, {"a", 2}, {"b", 3}, {"B", 4}});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.members()[0].key, "B");
  EXPECT_EQ(m.members()[1].key, "a");
  EXPECT_EQ(*m.find("b"), Value(3));
  m.insert_or_assign("a", Value("x"));
  m.insert_or_assign("c", Value(nullptr));
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m.find("a")->as_string(), "x");
  EXPECT_TRUE(m.erase("B"));
  EXPECT_FALSE(m.erase("B"));
  EXPECT_EQ(m.members()[0].key, "a");
}

TEST(Value, NumbersKeepTheirKindInComparisons) {
  EXPECT_EQ(Value(1), Value(std::uint64_t{1}));
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_TRUE(Value(-1).as_number().is_i64());
  EXPECT_TRUE(Value(1).as_number().is_u64());
  EXPECT_EQ(Value(-0.0), Value(0.0));
  EXPECT_THROW((void)Value(1).as_string(), KernelPanic);
}

}  // namespace
}  // namespace vantorel::base::json
