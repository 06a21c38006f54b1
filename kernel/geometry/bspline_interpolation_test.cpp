/*
 * Fits curves through generated points and checks the degree, the knot vector and the passage
 * through every point, then the exact text of each failure. A shared generator makes as many
 * points as a case has parameters, and a shared check evaluates the fitted curve at those
 * parameters. Knots are compared exactly, evaluated points only within a tolerance, because
 * solving and evaluating round.
 */
#include "kernel/geometry/bspline_interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

std::vector<Point3> wavy_points(std::size_t n) {
  std::vector<Point3> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    points.emplace_back(x, std::sin(x), 0.25 * x * x);
  }
  return points;
}

// Walks t, so points must hold at least as many entries as t.
void expect_passes_through(const BsplineCurve<Point3>& curve, const std::vector<double>& t,
                           const std::vector<Point3>& points) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const Point3 c = curve.evaluate(t[i]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], points[i][k], 1e-12) << "point " << i;
  }
}

TEST(InterpolateBsplineCurve, DegreeAndAveragedKnotsFollowThePointCount) {
  struct Case {
    std::vector<double> t;
    std::vector<double> knots;
  };
  // With five parameters the degree is 3 and one interior knot remains, (1 + 2 + 3) / 3 = 2; with
  // six there are two, (1 + 3 + 7) / 3 and (3 + 7 + 8) / 3 = 6. Three or four parameters leave
  // none.
  const Case cases[] = {
      {{0, 0.5, 1}, {0, 0, 0, 1, 1, 1}},
      {{0, 1, 2, 3}, {0, 0, 0, 0, 3, 3, 3, 3}},
      {{0, 1, 2, 3, 4}, {0, 0, 0, 0, 2, 4, 4, 4, 4}},
      {{0, 1, 3, 7, 8, 10}, {0, 0, 0, 0, 11.0 / 3, 6, 10, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t.size());
    const std::vector<Point3> points = wavy_points(c.t.size());
    const auto curve = interpolate_bspline_curve(c.t, points);
    ASSERT_TRUE(curve.has_value()) << curve.error();
    EXPECT_EQ(curve.value().knot_vec().as_slice(), c.knots);
    expect_passes_through(curve.value(), c.t, points);
  }
}

TEST(InterpolateBsplineCurve, SeventeenEvenParametersGiveThirteenMeanKnots) {
  std::vector<double> t;
  for (int i = 0; i <= 16; ++i) t.push_back(i * 0.0625);
  const std::vector<Point3> points = wavy_points(17);
  const auto curve = interpolate_bspline_curve(t, points);
  ASSERT_TRUE(curve.has_value()) << curve.error();
  const std::vector<double>& knots = curve.value().knot_vec().as_slice();
  ASSERT_EQ(knots.size(), 21u);
  EXPECT_EQ(curve.value().degree(), 3u);
  // Four copies of the first parameter fill knots[0] to knots[3], so interior knot i sits at 3 +
  // i. The mean is formed in the order the fit uses, which keeps exact equality meaningful.
  for (std::size_t i = 1; i <= 13; ++i)
    EXPECT_EQ(knots[3 + i], (-0.0 + t[i] + t[i + 1] + t[i + 2]) / 3.0) << i;
  expect_passes_through(curve.value(), t, points);
}

TEST(InterpolateBsplineCurve, TwoPointsAreASegmentOverTheUnitRange) {
  const std::vector<Point3> points{Point3(1, 2, 3), Point3(5, 2, -1)};
  const auto curve = interpolate_bspline_curve(std::vector<double>{5, 9}, points);
  ASSERT_TRUE(curve.has_value());
  EXPECT_EQ(curve.value().parameter_range(), std::make_pair(0.0, 1.0));
  // A segment needs no solve, so its control points are the input points unchanged.
  EXPECT_EQ(curve.value().control_points(), points);
  EXPECT_EQ(curve.value().degree(), 1u);
}

TEST(InterpolateBsplineCurve, FailuresAreFitSentences) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> t;
    std::string message;
  };
  const std::string zero_range = "curve fit failed: This knot vector consists single value.";
  // The repeated 0.5 gives two equal collocation rows, hence a zero pivot, although the knots
  // themselves are valid.
  const Case cases[] = {
      {"one parameter", {2}, zero_range},
      {"all equal", {1, 1, 1, 1}, zero_range},
      {"within 1e-6", {0, 1e-7, 2e-7, 3e-7, 4e-7}, zero_range},
      {"repeated inner parameter", {0, 0.5, 0.5, 1},
       "curve fit failed: Gaussian elimination is failed."},
      {"no points", {}, "curve fit failed: The control point must not be empty."},
      {"not a number", {0, nan, 1}, "curve fit failed: This knot vector is not sorted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Equal counts keep the size-mismatch message from hiding the expected one.
    const auto curve = interpolate_bspline_curve(c.t, wavy_points(c.t.size()));
    ASSERT_FALSE(curve.has_value());
    EXPECT_EQ(curve.error(), c.message);
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
