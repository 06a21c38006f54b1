#include "kernel/geometry/box.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::stop_text;

TEST(Box, CopiesAreDeepAndIndependent) {
  Box<std::vector<int>> a(std::vector<int>{1, 2, 3});
  Box<std::vector<int>> b = a;
  b->push_back(4);
  EXPECT_EQ(*a, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(*b, (std::vector<int>{1, 2, 3, 4}));

  a = b;
  (*b)[0] = 9;
  EXPECT_EQ(a->front(), 1);
}

TEST(Box, MovedFromBoxesRefuseReadsAndTakeNewValues) {
  Box<std::string> s(std::string("leader"));
  Box<std::string> moved = std::move(s);
  EXPECT_EQ(*moved, "leader");
  // NOLINTBEGIN(bugprone-use-after-move): what an emptied box does is the point
  EXPECT_EQ(stop_text([&] { (void)s->size(); }),
            "a geometry box was read after its value was moved away");
  EXPECT_FALSE(s == moved);
  const Box<std::string> empty_copy = s;
  EXPECT_TRUE(empty_copy == s);
  s = std::string("again");
  EXPECT_EQ(*s, "again");
  // NOLINTEND(bugprone-use-after-move)

  // Move assignment swaps: both boxes stay filled.
  Box<std::string> t(std::string("other"));
  t = std::move(moved);
  EXPECT_EQ(*t, "leader");
  EXPECT_EQ(*moved, "other");  // NOLINT(bugprone-use-after-move)
}

TEST(OptionalBox, BehavesAsAnOptionalThatCopiesDeeply) {
  OptionalBox<std::vector<int>> none;
  EXPECT_FALSE(none);
  EXPECT_EQ(stop_text([&] { (void)none->size(); }), "an absent optional geometry value was read");
  EXPECT_EQ(none.to_optional(), std::nullopt);

  OptionalBox<std::vector<int>> a(std::optional<std::vector<int>>(std::vector<int>{1, 2}));
  OptionalBox<std::vector<int>> b = a;
  b->push_back(3);
  EXPECT_EQ(*a, (std::vector<int>{1, 2}));
  EXPECT_TRUE(a == OptionalBox<std::vector<int>>(std::vector<int>{1, 2}));
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == none);
  a = b;
  (*b)[0] = 9;
  EXPECT_EQ(a.to_optional(), (std::vector<int>{1, 2, 3}));

  OptionalBox<std::vector<int>> moved = std::move(b);
  EXPECT_EQ(moved->front(), 9);
  EXPECT_FALSE(b.has_value());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(b == none);       // NOLINT(bugprone-use-after-move)
  moved = std::nullopt;
  EXPECT_FALSE(moved);
  EXPECT_FALSE(OptionalBox<std::vector<int>>(std::optional<std::vector<int>>()));
}

// A value that counts its own moves and nests through an optional box, as a
// leader curve nests inside an intersection curve.
struct Nest {
  static inline std::size_t moves = 0;
  std::optional<Box<Nest>> inner;

  Nest() = default;
  Nest(const Nest&) = default;
  Nest(Nest&& other) noexcept : inner(std::move(other.inner)) { ++moves; }
  Nest& operator=(const Nest&) = default;
  Nest& operator=(Nest&& other) noexcept {
    inner = std::move(other.inner);
    ++moves;
    return *this;
  }
  friend bool operator==(const Nest&, const Nest&) = default;
};

// Wrapping a nest of depth d in one more level must not move all d levels:
// building 2000 levels stays linear in the number of value moves.
TEST(Box, MovingANestTakesConstantWork) {
  constexpr std::size_t kDepth = 2000;
  Nest::moves = 0;
  Nest nest;
  for (std::size_t i = 0; i < kDepth; ++i) {
    Nest outer;
    outer.inner.emplace(std::move(nest));
    nest = std::move(outer);
  }
  EXPECT_LE(Nest::moves, 3 * kDepth);

  std::size_t depth = 0;
  for (const Nest* n = &nest; n->inner; n = &**n->inner) ++depth;
  EXPECT_EQ(depth, kDepth);
  // A copy is still deep and equal level by level.
  const Nest copy = nest;
  EXPECT_TRUE(copy == nest);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
