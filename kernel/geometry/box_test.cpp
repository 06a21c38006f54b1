#include "kernel/geometry/box.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

TEST(Box, CopiesAreIndependentAndNoBoxIsEverEmpty) {
  Box<std::vector<int>> a(std::vector<int>{1, 2, 3});
  Box<std::vector<int>> b = a;
  b->push_back(4);
  EXPECT_EQ(*a, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(*b, (std::vector<int>{1, 2, 3, 4}));

  a = b;
  (*b)[0] = 9;
  EXPECT_EQ(a->front(), 1);

  // Moving out of a box leaves a usable (moved-from) value behind.
  Box<std::string> s(std::string("leader"));
  Box<std::string> moved = std::move(s);
  EXPECT_EQ(*moved, "leader");
  s = std::string("again");  // NOLINT(bugprone-use-after-move): still holds a value
  EXPECT_EQ(*s, "again");

  Box<std::string> t(std::string("other"));
  t = std::move(moved);
  EXPECT_EQ(*t, "leader");
  EXPECT_EQ(*moved, "other");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
