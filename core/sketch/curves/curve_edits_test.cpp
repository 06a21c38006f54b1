/*
 * Runs the single-curve edits on small lines, arcs and ellipses and compares the results with
 * known geometry, including the sign of offsets, the error texts and the refusal of zero-length
 * lines.
 */
#include "core/sketch/curves/curve_edits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::core::sketch {
namespace {

constexpr double kPi = std::numbers::pi;

// The centre is (1, 1), which is why the trim points below add 1 to each coordinate.
Curve2d arc(double r, double a0, double w) { return Curve2d{Curve2d::Arc{r, a0, w, {1, 1}}}; }

TEST(OffsetCurve, LinesMoveLeftArcsChangeRadius) {
  const auto line = offset_curve(Curve2d{Curve2d::Line{{0, 0}, {10, 0}}}, 2);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(std::get<Curve2d::Line>(line.value().kind).start, (Point2{0, 2}));
  EXPECT_EQ(offset_curve(Curve2d{Curve2d::Line{{3, 3}, {3, 3}}}, 1).error(), "zero-length line");
  // Counter-clockwise, the radius becomes 5 − d: 0 is refused, and d = −5 gives 10. Clockwise it
  // becomes 5 + d, so 2 gives 7.
  EXPECT_EQ(offset_curve(arc(5, 0, kPi), 5).error(), "the offset is larger than the arc radius");
  EXPECT_EQ(std::get<Curve2d::Arc>(offset_curve(arc(5, 0, kPi), -5).value().kind).radius, 10);
  EXPECT_EQ(std::get<Curve2d::Arc>(offset_curve(arc(5, 0, -kPi), 2).value().kind).radius, 7);
}

TEST(OffsetCurve, EllipsesAreSampledAndRefitted) {
  // A round ellipse of radius 5 offset inwards by 1 lies on a circle of radius 4.
  for (double sweep : {2 * kPi, kPi}) {
    // The full sweep takes the closed fit, the half sweep the open one with end tangents. Between
    // samples the spline only approximates the circle, hence the tolerance of 1e-3.
    const Curve2d ellipse{Curve2d::Ellipse{0, sweep, {0, 0}, {5, 0}, {0, 5}}};
    auto moved = offset_curve(ellipse, 1);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    ASSERT_TRUE(std::holds_alternative<Curve2d::Bezier>(moved.value().kind));
    for (double t : {0.0, 0.13, 0.5, 0.77, 1.0}) {
      const Point2 p = moved.value().point_at(t);
      EXPECT_NEAR(std::hypot(p.x, p.y), 4, 1e-3) << sweep << " " << t;
    }
  }
}

TEST(CurveEdits, ReverseTrimAndExtend) {
  const Curve2d a = arc(2, 0, kPi / 2);
  const Curve2d r = reversed_curve(a);
  EXPECT_NEAR(r.point_at(0).x, a.point_at(1).x, 1e-15);
  EXPECT_NEAR(r.point_at(1).y, a.point_at(0).y, 1e-15);
  // This point is at distance 1 from the centre while the arc has radius 2: only its angle counts
  // for trimming.
  const auto half = trim_curve_start(a, {1 + std::cos(kPi / 4), 1 + std::sin(kPi / 4)});
  ASSERT_TRUE(half.has_value());
  EXPECT_NEAR(std::get<Curve2d::Arc>(half->kind).sweep, kPi / 4, 1e-12);
  const auto backwards = trim_curve_start(arc(2, kPi / 2, -kPi / 2), {1 + std::cos(kPi / 4), 1 + std::sin(kPi / 4)});
  EXPECT_NEAR(std::get<Curve2d::Arc>(backwards->kind).sweep, -kPi / 4, 1e-12);
  const auto circle = extend_curve(arc(2, 1, -1), 10);
  // The original start angle and clockwise direction are not kept.
  EXPECT_EQ(std::get<Curve2d::Arc>(circle->kind).sweep, kFullTurn);
  const auto longer = extend_curve(Curve2d{Curve2d::Line{{0, 0}, {1, 0}}}, 10);
  // 20·10 + 1000 = 1200 is added at each end.
  EXPECT_EQ(std::get<Curve2d::Line>(longer->kind).start, (Point2{-1200, 0}));
  EXPECT_FALSE(extend_curve(Curve2d{Curve2d::Line{{0, 0}, {0, 0}}}, 10).has_value());
  const auto foot = foot_on_extended_curve(Curve2d{Curve2d::Line{{0, 0}, {10, 0}}}, {4, 3}, 10, 1e-9);
  ASSERT_TRUE(foot.has_value());
  // The foot is (4, 0), and the parameter refers to the original line, not to the longer one:
  // 4/10.
  EXPECT_NEAR(foot->second, 0.4, 1e-7);
}

}  // namespace
}  // namespace vantorel::core::sketch
