/*
 * Pins how computed curves become stored sketch entities: which record type results, which
 * direction arcs run, and when a Bézier chain drops its knots and weights. Small builders make
 * curves and homogeneous points, the conversion runs, and std::get on the result also checks the
 * entity type, since it throws on another alternative.
 */
#include "core/sketch/curves/curve_entities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::core::sketch {
namespace {

constexpr double kPi = std::numbers::pi;

Curve2d arc(double start, double sweep) { return Curve2d{Curve2d::Arc{2.0, start, sweep, {1, 1}}}; }

// Takes a Cartesian point and its weight and stores x and y multiplied by the weight, so h(1, 1,
// 2) holds {2, 2, 2} and still lies at (1, 1).
HomogeneousPoint h(double x, double y, double w = 1.0) { return {x * w, y * w, w}; }

TEST(EntityFromCurve, ArcsRunCounterClockwiseAndWholeTurnsAreCircles) {
  // The clockwise quarter turn goes from (3, 1) to (1, -1) about (1, 1); stored counter-clockwise,
  // its ends swap.
  const auto a = std::get<part::ArcEntity>(entity_from_curve(arc(0, -kPi / 2), "a1", true, "arc"));
  EXPECT_NEAR(a.start[0], 1, 1e-12);
  EXPECT_NEAR(a.start[1], -1, 1e-12);
  EXPECT_NEAR(a.end[0], 3, 1e-12);
  EXPECT_NEAR(a.end[1], 1, 1e-12);
  EXPECT_TRUE(a.construction);
  EXPECT_EQ(a.id, "a1");
  // The switch to a full circle lies between these two gaps: 5e-10 rad short of a turn counts as
  // whole, 2e-9 does not.
  EXPECT_TRUE(std::holds_alternative<part::CircleEntity>(entity_from_curve(arc(1, 2 * kPi - 5e-10), "", false, "arc")));
  EXPECT_TRUE(std::holds_alternative<part::ArcEntity>(entity_from_curve(arc(1, 2 * kPi - 2e-9), "", false, "arc")));

  // The curve's second axis is the longer one, so the record must take (0, 3) as its major point
  // and 1 as the minor radius.
  const Curve2d tall{Curve2d::Ellipse{0, kPi / 2, {0, 0}, {1, 0}, {0, 3}}};
  const auto e = std::get<part::EllipticalArcEntity>(entity_from_curve(tall, "ea1", false, "elliptical_arc"));
  EXPECT_EQ(e.major, (part::SketchPoint{0, 3}));
  EXPECT_EQ(e.minor_radius, 1);
}

TEST(EntityFromCurve, ChainsBecomeConicsOrSplines) {
  // Scaling all weights by one factor leaves the shape alone, so rho must stay 0.5 for both values
  // of w.
  for (double w : {1.0, 2.0}) {
    const Curve2d quad{Curve2d::Bezier{{{h(0, 0, w), h(1, 1, w), h(2, 0, w)}}}};
    EXPECT_DOUBLE_EQ(std::get<part::ConicEntity>(entity_from_curve(quad, "cn1", false, "conic")).rho, 0.5);
    const auto s = std::get<part::SplineEntity>(entity_from_curve(quad, "s1", false, "spline"));
    EXPECT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.degree, 2u);
    EXPECT_EQ(s.knots.has_value(), w != 1.0);  // weights of 2 make a rational spline, which keeps its knots
    EXPECT_EQ(s.kind, part::SplineKind::kControl);
  }
  // Three straight segments sharing their joints give 4 points, not 6.
  const Curve2d straight{Curve2d::Bezier{{{h(0, 0), h(1, 0)}, {h(1, 0), h(1, 1)}, {h(1, 1), h(0, 1)}}}};
  const auto poly = std::get<part::SplineEntity>(entity_from_curve(straight, "s2", false, "spline"));
  EXPECT_EQ(poly.degree, 1u);
  EXPECT_EQ(poly.points.size(), 4u);
  EXPECT_FALSE(poly.knots.has_value());
  EXPECT_FALSE(poly.weights.has_value());
}

TEST(BezierChainToBspline, ElevatesAndJoinsSegments) {
  // Raising the line to degree 2 puts its new middle point at (1, 0); 5 points of degree 2 then
  // need 5 + 2 + 1 = 8 knots.
  const BsplineData mixed = bezier_chain_to_bspline({{h(0, 0), h(2, 0)}, {h(2, 0), h(3, 1), h(4, 0)}});
  EXPECT_EQ(mixed.degree, 2u);
  ASSERT_EQ(mixed.points.size(), 5u);
  EXPECT_EQ(mixed.points[1], (Point2{1, 0}));
  EXPECT_EQ(mixed.knots, (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 2}));
  EXPECT_FALSE(mixed.weights.has_value());
  // Rounding noise of 1e-13 around 1 must not turn the spline rational.
  const BsplineData near_one = bezier_chain_to_bspline({{h(0, 0, 1 + 1e-13), h(1, 1, 1 - 1e-13), h(2, 0)}});
  EXPECT_FALSE(near_one.weights.has_value());
  // Weights scale across a joint so the second segment keeps its shape.
  const BsplineData rational = bezier_chain_to_bspline({{h(0, 0), h(1, 1, 2), h(2, 0)}, {h(2, 0, 3), h(3, 1, 3), h(4, 0, 3)}});
  ASSERT_TRUE(rational.weights.has_value());
  // The second segment's weights of 3 are divided by 3 to meet the joint's weight of 1.
  EXPECT_EQ(*rational.weights, (std::vector<double>{1, 2, 1, 1, 1}));
}

TEST(CurveIsClosed, ByTurnOrMeetingEnds) {
  // A line does not count as closed, even when its ends coincide.
  EXPECT_FALSE(curve_is_closed(Curve2d{Curve2d::Line{{0, 0}, {0, 0}}}));
  EXPECT_TRUE(curve_is_closed(arc(0, -2 * kPi)));
  EXPECT_FALSE(curve_is_closed(arc(0, kPi)));
  const auto chain = [](double gap) {
    return Curve2d{Curve2d::Bezier{{{h(0, 0), h(10, 0), h(10, 10), h(gap, 0)}}}};
  };
  EXPECT_TRUE(curve_is_closed(chain(1e-10)));
  EXPECT_FALSE(curve_is_closed(chain(1e-7)));
}

}  // namespace
}  // namespace vantorel::core::sketch
