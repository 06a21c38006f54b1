/*
 * Checks arc reconstruction, signed area and offsetting on shapes whose results can be worked out
 * by hand. Small builders make rectangles and a slot, and two helpers turn an offset into either a
 * list of vertices or an error text to compare. Accepted offsets are checked by vertices, area,
 * radius or segment count, refused ones by their exact sentence, so rewording an error breaks
 * these tests.
 */
#include "kernel/api/skin/offset2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::kernel::api::skin {
namespace {

constexpr double kPi = std::numbers::pi;

// Three lines only: the fourth side is left to the implied closing line. Both senses start at (x0,
// y0), the clockwise one going up the left side first.
PathLoop rectangle(double x0, double y0, double x1, double y1, bool clockwise = false) {
  if (clockwise) return PathLoop{{LineTo{{x0, y1}}, LineTo{{x1, y1}}, LineTo{{x1, y0}}}, {x0, y0}};
  return PathLoop{{LineTo{{x1, y0}}, LineTo{{x1, y1}}, LineTo{{x0, y1}}}, {x0, y0}};
}

// Two lines of length 10 joined by half circles of radius 2 (all tangent).
PathLoop slot() {
  return PathLoop{{LineTo{{10, 0}}, ArcTo{{12, 2}, {10, 4}}, LineTo{{0, 4}}, ArcTo{{-2, 2}, {0, 0}}},
                  {0, 0}};
}

// An accepted offset yields a marker text, so a missing refusal shows up as a plain string
// mismatch.
std::string refusal(const ProfileLoop& loop, double x) {
  auto r = offset_profile_2d(loop, x);
  return r ? "<offset>" : r.error();
}

// The expected points are the starts of the segments, so segment i must end at point i + 1 and the
// last one back at point 0. The size check has to stop the helper first, since the loop indexes
// both lists.
void expect_vertices(const PathLoop& path, std::vector<Point2> expected) {
  ASSERT_EQ(path.segments.size(), expected.size());
  EXPECT_NEAR(path.start.x, expected[0].x, 1e-12);
  EXPECT_NEAR(path.start.y, expected[0].y, 1e-12);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Point2 to = std::visit([](const auto& s) { return s.to; }, path.segments[i]);
    const Point2 want = expected[(i + 1) % expected.size()];
    EXPECT_NEAR(to.x, want.x, 1e-12) << i;
    EXPECT_NEAR(to.y, want.y, 1e-12) << i;
  }
}

TEST(ArcThroughPoints2d, SenseSweepAndDegeneracy) {
  const auto ccw = arc_through_points_2d({1, 0}, {0, 1}, {-1, 0});
  ASSERT_TRUE(ccw);
  EXPECT_TRUE(ccw->counter_clockwise);
  EXPECT_NEAR(ccw->sweep, kPi, 1e-15);
  EXPECT_NEAR(ccw->radius, 1.0, 1e-15);
  // Going from angle 0 down through -π/2 to reach π/2 is the long way round, three quarters of a
  // turn.
  const auto cw = arc_through_points_2d({1, 0}, {0, -1}, {0, 1});
  ASSERT_TRUE(cw);
  EXPECT_FALSE(cw->counter_clockwise);
  EXPECT_NEAR(cw->sweep, 1.5 * kPi, 1e-15);
  EXPECT_FALSE(arc_through_points_2d({0, 0}, {1, 1}, {2, 2}));
}

TEST(ProfileSignedArea, ChordsAndArcBulges) {
  EXPECT_DOUBLE_EQ(profile_signed_area(rectangle(0, 0, 10, 2)), 20.0);
  EXPECT_DOUBLE_EQ(profile_signed_area(rectangle(0, 0, 10, 2, true)), -20.0);
  // A 10 by 4 rectangle plus two half discs of radius 2, which together make one disc of area 4π.
  EXPECT_NEAR(profile_signed_area(slot()), 40 + 4 * kPi, 1e-12);
  EXPECT_NEAR(profile_signed_area(CircleLoop{{3, 3}, 2}), 4 * kPi, 1e-15);
}

TEST(OffsetProfile2d, SquaresShrinkOrGrowWithSharpCornersEitherWayRound) {
  for (bool clockwise : {false, true}) {
    const PathLoop square = rectangle(0, 0, 10, 10, clockwise);
    auto inner = offset_profile_2d(square, 1);
    ASSERT_TRUE(inner) << inner.error();
    const PathLoop& in = std::get<PathLoop>(*inner);
    if (clockwise)
      expect_vertices(in, {{1, 1}, {1, 9}, {9, 9}, {9, 1}});
    else
      expect_vertices(in, {{1, 1}, {9, 1}, {9, 9}, {1, 9}});
    // The area of a clockwise loop is negative, hence the absolute value; a side of 10 becomes 8
    // inwards and 12 outwards.
    EXPECT_NEAR(std::abs(profile_signed_area(in)), 64, 1e-12);
    auto outer = offset_profile_2d(square, -1);
    ASSERT_TRUE(outer) << outer.error();
    EXPECT_NEAR(std::abs(profile_signed_area(*outer)), 144, 1e-12);
  }
}

TEST(OffsetProfile2d, CirclesSlotsAndClosingLines) {
  EXPECT_EQ(refusal(CircleLoop{{0, 0}, 5}, 5), "a circle of radius 5.0000 vanishes (offset 5.0000)");
  EXPECT_NEAR(std::get<CircleLoop>(offset_profile_2d(CircleLoop{{0, 0}, 5}, 4.9).value()).radius,
              0.1, 1e-12);
  // A slot keeps its tangency: the vertices move straight in by 1.
  auto slot_in = offset_profile_2d(slot(), 1);
  ASSERT_TRUE(slot_in) << slot_in.error();
  // Both half circles shrink to radius 1 about their old centres, leaving a 10 by 2 rectangle and
  // one unit disc: 20 + π.
  expect_vertices(std::get<PathLoop>(*slot_in), {{0, 1}, {10, 1}, {10, 3}, {0, 3}});
  EXPECT_NEAR(profile_signed_area(*slot_in), 20 + kPi, 1e-12);
  // A path ending at its start (within the tolerance) gets no closing line.
  PathLoop closed = rectangle(0, 0, 10, 10);
  closed.segments.push_back(LineTo{{1e-10, 0}});
  // Three sides plus the given closing line make four; a fifth would mean that the gap of 1e-10
  // had been closed again.
  EXPECT_EQ(std::get<PathLoop>(offset_profile_2d(closed, 1).value()).segments.size(), 4u);
  // Zero distance returns splines unchanged.
  const PathLoop spline{{CubicTo{{1, 1}, {2, 1}, {3, 0}}}, {0, 0}};
  EXPECT_EQ(std::get<PathLoop>(offset_profile_2d(spline, 0.0).value()).segments.size(), 1u);
}

TEST(OffsetProfile2d, RefusalsInOrder) {
  struct Case {
    ProfileLoop loop;
    double x;
    const char* text;
  };
  // Each loop passes the checks that come before the one it names. The repeated point (10, 0)
  // still leaves a triangle of area 50, so the area check lets it through to the length check. In
  // the 10 by 2 rectangle the bottom keeps a length of 8, and the right side is the first to
  // shrink to 0.
  const Case cases[] = {
      {rectangle(0, 0, 10, 10), NAN, "offset distance is not finite"},
      {PathLoop{{CubicTo{{1, 1}, {2, 1}, {3, 0}}}, {0, 0}}, 1,
       "profiles with spline segments cannot be offset"},
      {PathLoop{{}, {0, 0}}, 1, "profile path has no segments"},
      {PathLoop{{LineTo{{5, 0}}}, {0, 0}}, 1, "profile encloses no area"},
      {PathLoop{{LineTo{{10, 0}}, LineTo{{10, 0}}, LineTo{{10, 10}}}, {0, 0}}, 1,
       "segment 1 has zero length"},
      {PathLoop{{LineTo{{10, 0}}, ArcTo{{12, 2}, {10, 4}}, LineTo{{0, 4}}}, {0, 0}}, 2.5,
       "arc segment 1 (radius 2.0000) vanishes; the draft or offset is too large"},
      {rectangle(0, 0, 10, 2), 1, "segment 1 vanishes; the draft or offset is too large"},
      {rectangle(0, 0, 10, 10), 6, "segment 0 vanishes; the draft or offset is too large"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.loop, c.x), c.text);
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
