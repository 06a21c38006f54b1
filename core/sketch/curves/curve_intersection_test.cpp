/*
 * Checks crossings of lines and circles whose parameters are known by hand, including the cases
 * that must give no hit.
 */
#include "core/sketch/curves/curve_intersection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::core::sketch {
namespace {

Curve2d line(Point2 a, Point2 b) { return Curve2d{Curve2d::Line{a, b}}; }
Curve2d circle(Point2 c, double r) { return Curve2d{Curve2d::Arc{r, 0.0, 2 * std::numbers::pi, c}}; }

TEST(IntersectCurves, FindsEachCrossingOnceWithExactParameters) {
  const auto cross = intersect_curves(line({0, 0}, {10, 0}), line({4, -1}, {4, 3}), 1e-5);
  ASSERT_EQ(cross.size(), 1u);
  EXPECT_NEAR(cross[0].first, 0.4, 1e-15);
  EXPECT_NEAR(cross[0].second, 0.25, 1e-15);

  // At height 3 a circle of radius 5 is crossed at x = ±4, since 3² + 4² = 5².
  const auto through = intersect_curves(circle({0, 0}, 5), line({-10, 3}, {10, 3}), 1e-5);
  ASSERT_EQ(through.size(), 2u);
  for (const auto& [ta, tb] : through) {
    const Point2 p = circle({0, 0}, 5).point_at(ta);
    EXPECT_NEAR(p.y, 3, 1e-12);
    EXPECT_NEAR(std::fabs(p.x), 4, 1e-12);
    EXPECT_NEAR(line({-10, 3}, {10, 3}).point_at(tb).x, p.x, 1e-12);
  }

  // Parallel lines give nothing, whether they lie apart or, as in the second check, overlap from x
  // = 2 to 10.
  EXPECT_TRUE(intersect_curves(line({0, 0}, {10, 0}), line({0, 1}, {10, 1}), 1e-5).empty());
  EXPECT_TRUE(intersect_curves(line({0, 0}, {10, 0}), line({2, 0}, {12, 0}), 1e-5).empty());
  // The lines share only the corner (10, 0), the end of one and the start of the other, so the
  // parameters sit exactly on the range limits.
  const auto touching = intersect_curves(line({0, 0}, {10, 0}), line({10, 0}, {10, 5}), 1e-5);
  ASSERT_EQ(touching.size(), 1u);
  EXPECT_DOUBLE_EQ(touching[0].first, 1.0);
  EXPECT_DOUBLE_EQ(touching[0].second, 0.0);
  EXPECT_TRUE(intersect_curves(line({0, 0}, {1, 0}), line({3, -1}, {3, 1}), 1e-5).empty());
}

}  // namespace
}  // namespace vantorel::core::sketch
