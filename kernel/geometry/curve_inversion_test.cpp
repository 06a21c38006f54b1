#include "kernel/geometry/curve_inversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A cubic with two interior knots, bending in all three coordinates.
BsplineCurve<Point3> wavy_cubic() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1}),
                              {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 1, 2}, {4, 0, 1}, {5, 1, 0}});
}

// Three quarters of the unit circle, not closed, with varying weights.
NurbsCurve<Vector4> open_arc() { return unit_circle_arc(0.0, 1.5 * std::numbers::pi); }

BsplineCurve<Point3> segment(const Point3& a, const Point3& b) {
  return BsplineCurve<Point3>(KnotVec::bezier_knots(1), {a, b});
}

std::vector<double> parameters_to_invert() {
  // Range ends, knots, and both sides of a knot within rounding.
  return {0.0, 1e-9, 0.1,       0.3 - 1e-9, 0.3,  0.3 + 1e-9, 1.0 / 3.0, 0.45,
          0.5, 0.6,  2.0 / 3.0, 0.75,       0.99, 1.0 - 1e-9, 1.0};
}

TEST(CurveInversion, RoundTripsOnPolynomialAndRationalCurves) {
  const auto cubic = wavy_cubic();
  const auto arc = open_arc();
  for (double t : parameters_to_invert()) {
    const Point3 p = cubic.evaluate(t);
    const auto found = search_parameter(cubic, p, nearest_parameter_presearch(cubic, p, 0, 1));
    ASSERT_TRUE(found) << "cubic t=" << t;
    EXPECT_NEAR(*found, t, 1e-9) << "cubic";

    const Point3 q = arc.evaluate(t);
    const double hint = nearest_parameter_presearch(arc, q, 0, 1);
    const auto through = search_parameter(arc, q, hint);
    ASSERT_TRUE(through) << "arc t=" << t;
    EXPECT_NEAR(*through, t, 1e-9) << "arc";
    const auto nearest = search_nearest_parameter(arc, q, hint);
    ASSERT_TRUE(nearest) << "arc nearest t=" << t;
    EXPECT_NEAR(*nearest, t, 1e-9) << "arc nearest";
  }
}

TEST(CurveInversion, PresearchPicksTheNearestSampleAndTheEarliestOfEqualOnes) {
  const auto line = segment({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(nearest_parameter_presearch(line, {0.3, 5, 0}, 0, 1), 0.3);  // sample 15

  // A closed circle passes (2, 0, 0)'s nearest point at both ends.
  const auto circle = unit_circle();
  EXPECT_EQ(nearest_parameter_presearch(circle, {2, 0, 0}, 0, 1), 0.0);
  EXPECT_EQ(nearest_parameter_presearch(circle, {2, 0, 0}, 1, 0), 1.0);  // backwards

  // No comparable distance: the range start.
  EXPECT_EQ(nearest_parameter_presearch(line, {kNaN, 0, 0}, 0.25, 1), 0.25);
  EXPECT_DOUBLE_EQ(nearest_parameter_presearch(line, {0.7, 0, 0}, 0.4, 0.4), 0.4);
}

TEST(CurveInversion, ConstantCurveHasNoParameterForAnyPoint) {
  const auto constant =
      BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({0.5, 0.5}), {{1, 2, 3}});
  const auto rational =
      NurbsCurve<Vector4>::new_unchecked(KnotVec::from_vec({0.5, 0.5}), {{2, 4, 6, 2}});
  EXPECT_EQ(nearest_parameter_presearch(constant, {0, 0, 0}, 0, 1), 0.0);
  EXPECT_FALSE(search_parameter(constant, {1, 2, 3}, 0.5));
  EXPECT_FALSE(search_parameter(rational, {1, 2, 3}, 0.5));
  EXPECT_FALSE(search_nearest_parameter(rational, {1, 2, 3}, 0.5));
}

TEST(CurveInversion, PassingSearchRefusesPointsOffTheCurve) {
  const auto line = segment({0, 0, 0}, {1, 0, 0});
  // Both iterations converge at 0.3; only the coordinate test differs.
  const auto on = search_parameter(line, {0.3, 5e-7, 0}, 0.0);
  ASSERT_TRUE(on);
  EXPECT_NEAR(*on, 0.3, 1e-15);
  EXPECT_FALSE(search_parameter(line, {0.3, 2e-6, 0}, 0.0));
  EXPECT_FALSE(search_parameter(open_arc(), {0, 1.01, 0}, 0.33));
}

TEST(CurveInversion, NearestSearchFindsTheFootPointOfAFarPoint) {
  // (0, 10, 0) is nearest to the arc's point (0, 1, 0), at parameter 1/3.
  const auto arc = open_arc();
  const auto t = search_nearest_parameter(arc, {0, 10, 0}, 0.3);
  ASSERT_TRUE(t);
  const Point3 foot = arc.evaluate(*t);
  EXPECT_NEAR(foot.x, 0.0, 1e-9);
  EXPECT_NEAR(foot.y, 1.0, 1e-9);
  EXPECT_FALSE(search_parameter(arc, {0, 10, 0}, 0.3));
}

TEST(CurveInversion, RangeOnCurveOfSubsegmentsReversalsAndSelf) {
  const auto line = segment({0, 0, 0}, {1, 0, 0});
  struct Case {
    const char* name;
    BsplineCurve<Point3> a;
    std::optional<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {"self", line, std::pair{0.0, 1.0}},
      {"piece", segment({0.2, 0, 0}, {0.7, 0, 0}), std::pair{0.2, 0.7}},
      {"reversed piece", segment({0.7, 0, 0}, {0.2, 0, 0}), std::pair{0.7, 0.2}},
      {"leaves at the end", segment({0.2, 0, 0}, {0.7, 0.1, 0}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = range_on_curve(c.a, line);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.name;
    if (!r) continue;
    EXPECT_NEAR(r->first, c.expected->first, 1e-9) << c.name;
    EXPECT_NEAR(r->second, c.expected->second, 1e-9) << c.name;
  }

  // A zigzag that meets the line exactly at its five samples but leaves it
  // in between still passes: only the samples are tested.
  std::vector<Point3> zigzag;
  for (int i = 0; i <= 8; ++i) zigzag.push_back({i / 8.0, i % 2 == 1 ? 0.1 : 0.0, 0});
  const BsplineCurve<Point3> between(
      KnotVec::from_vec({0, 0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1, 1}), zigzag);
  const auto r = range_on_curve(between, line);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->first, 0.0, 1e-9);
  EXPECT_NEAR(r->second, 1.0, 1e-9);

  const auto cubic = wavy_cubic();
  auto reversed_knots = cubic.knot_vec();
  reversed_knots.invert();
  std::vector<Point3> reversed_points(cubic.control_points().rbegin(),
                                      cubic.control_points().rend());
  const auto back = range_on_curve(BsplineCurve<Point3>(reversed_knots, reversed_points), cubic);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->first, 1.0, 1e-9);
  EXPECT_NEAR(back->second, 0.0, 1e-9);
}

TEST(CurveInversion, RangeOnItselfEndsAtTheStartWhenClosedAndAtTheEndWhenOpen) {
  // The end point equals the start point, so the end search converges at
  // the start parameter at once.
  const auto circle = unit_circle();
  const auto r = range_on_curve(circle, circle);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 0.0);
  EXPECT_EQ(r->second, 0.0);

  // An open three-quarter arc: searched from the start, its end point is
  // also met on the extension of the first segment (a rational quadratic
  // extends to the whole circle), at a parameter outside the range. The end
  // inside the range stands instead.
  const auto arc = open_arc();
  const auto end_from_start = search_parameter(arc, arc.evaluate(1.0), 0.0);
  ASSERT_TRUE(end_from_start);
  ASSERT_LT(*end_from_start, -0.5);
  const auto a = range_on_curve(arc, arc);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->first, 0.0, 1e-9);
  EXPECT_NEAR(a->second, 1.0, 1e-9);
}

TEST(CurveInversion, PolynomialRangeOnUnclampedKnotsIsTheInnerInterval) {
  const BsplineCurve<Point3> curve(KnotVec::from_vec({0, 1, 2, 3, 4, 5, 6, 7}),
                                   {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 1, 2}});
  const auto r = range_on_curve(curve, curve);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->first, 3.0, 1e-9);
  EXPECT_NEAR(r->second, 4.0, 1e-9);
}

TEST(CurveInversion, WeightedControlPointSumPairsWhatBothListsHold) {
  const std::vector<Vector4> points = {{1, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 3, 3}};
  const std::vector<double> basis = {0.5, 0.25, 100.0};
  const Vector4 start(10, 10, 10, 10);
  EXPECT_EQ(weighted_control_point_sum(start, points, 1, basis), Vector4(10, 11, 10.75, 11.75));
  EXPECT_EQ(weighted_control_point_sum(start, points, 3, basis), start);
  EXPECT_EQ(weighted_control_point_sum(start, points, 7, basis), start);

  // With a basis window it is the curve's homogeneous point.
  const auto arc = open_arc();
  const auto window = arc.knot_vec().basis_functions(arc.degree(), 0, 0.4);
  const Vector4 h =
      weighted_control_point_sum({}, arc.control_points(), window.start, window.values());
  const Point3 p = arc.evaluate(0.4);
  EXPECT_NEAR(h.x / h.w, p.x, 1e-15);
  EXPECT_NEAR(h.y / h.w, p.y, 1e-15);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
