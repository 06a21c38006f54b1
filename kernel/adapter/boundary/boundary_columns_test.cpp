/*
 * Checks column interpolation through its control points, knots and derivatives, then through its
 * two kinds of refusal, and checks the knot averages against values worked out by hand. The cases
 * are small enough to follow on paper, and the smooth case uses uneven spacing and varying weights
 * so that span lengths and the fourth component matter.
 */
#include "kernel/adapter/boundary/boundary_columns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantorel::kernel::adapter {
namespace {

using core::Vector4;

// The default kind is Free, so the zero vectors in it are not read as prescribed derivatives.
constexpr EndConditionVectors kFree{};

void expect_near4(const Vector4& a, const Vector4& b, double tol) {
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], tol) << "component " << k;
}

TEST(BoundaryColumn, TwoFreeSectionsGiveTheStraightLineEvenlySpaced) {
  const std::vector<double> v{0.0, 2.0};
  // Natural ends on two points give a constant slope, (2.5, -2.5, 5, 0) here, and no second
  // derivative. With h = 2 each control point moves on by (1, -1, 2, 0), so the second is (2, 1,
  // 5, 1).
  const std::vector<Vector4> column{{1, 2, 3, 1}, {6, -3, 13, 1}};
  const auto curve = interpolate_boundary_column(v, column, kFree, kFree);
  ASSERT_TRUE(curve.has_value());
  const auto& points = curve.value().control_points();
  ASSERT_EQ(points.size(), 6u);
  for (std::size_t j = 0; j < 6; ++j)
    expect_near4(points[j], column[0] + (column[1] - column[0]) * (j / 5.0), 1e-14);
  const std::vector<double> knots(curve.value().knot_vec().begin(), curve.value().knot_vec().end());
  // With two sections there are no inner knots, just six at each end.
  EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2}));
}

// Several sections: the curve passes every column point, is C2 across the
// inner sections and, with a full start condition, leaves the first section
// with exactly the derivatives given (the weight with zero slope).
TEST(BoundaryColumn, PassesThePointsSmoothlyAndMeetsTheStartCondition) {
  // Spans of 1, 1.5 and 0.5: a wrong power of h in the control points would show up in the
  // derivatives below.
  const std::vector<double> v{0.0, 1.0, 2.5, 3.0};
  const std::vector<Vector4> column{{0, 0, 0, 1}, {1, 2, 0, 1.2}, {3, 1, 1, 0.9}, {4, 4, 2, 1}};
  const EndConditionVectors start{{2, 0, 1, 0}, EndVectorKind::FirstAndSecond, {0, -3, 5, 0}};
  // Only the slope is prescribed at this end, so its second derivative is left to the
  // interpolation and not compared.
  const EndConditionVectors end{{0, 1, 0, 0}, EndVectorKind::FirstOnly, {}};
  const auto result = interpolate_boundary_column(v, column, start, end);
  ASSERT_TRUE(result.has_value());
  const HomogeneousCurve& curve = result.value();
  EXPECT_EQ(curve.control_points().size(), 5u * 3 + 1);
  EXPECT_EQ(curve.knot_vec().len(), 5u * 4 + 2);
  for (std::size_t i = 0; i < v.size(); ++i) expect_near4(curve.evaluate(v[i]), column[i], 1e-12);
  expect_near4(curve.derivative_of_order(1, 0.0), start.first, 1e-12);
  expect_near4(curve.derivative_of_order(2, 0.0), start.second, 1e-11);
  expect_near4(curve.derivative_of_order(1, 3.0), end.first, 1e-12);
  // Derivatives are taken just either side of each inner knot, where different spans supply them;
  // the wider tolerance covers what they change over that short distance.
  for (const double inner : {1.0, 2.5})
    for (const std::size_t order : {1u, 2u})
      expect_near4(curve.derivative_of_order(order, inner - 1e-9),
                   curve.derivative_of_order(order, inner + 1e-9), 1e-5);
}

TEST(BoundaryColumn, RefusesWeightsThatTurnNonPositive) {
  const std::vector<double> v{0.0, 1.0, 2.0};
  // The clamped start slope drives the weight below zero inside the first span.
  const EndConditionVectors steep{{0, 0, 0, -40}, EndVectorKind::FirstOnly, {}};
  const std::vector<Vector4> column{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
  const auto curve = interpolate_boundary_column(v, column, steep, kFree);
  ASSERT_FALSE(curve.has_value());
  EXPECT_EQ(curve.error(), KernelError::invalid("boundary interpolation produced a non-positive "
                                                "weight (sections too different)"));
  // A NaN weight compares false with zero, which shows that the check refuses whatever is not
  // positive rather than only what is negative.
  const std::vector<Vector4> nan_weight{{0, 0, 0, 1}, {1, 0, 0, std::nan("")}, {2, 0, 0, 1}};
  EXPECT_FALSE(interpolate_boundary_column(v, nan_weight, kFree, kFree).has_value());
}

TEST(BoundaryColumn, TooCloseSectionsFailTheCurveChecks) {
  const std::vector<double> v{0.0, 1e-7};
  const std::vector<Vector4> column{{0, 0, 0, 1}, {1, 0, 0, 1}};
  // All weights are 1, so the weight check passes and the refusal comes from the curve
  // constructor. Its wording belongs to the geometry core, so only the prefix and the kind are
  // compared.
  const auto curve = interpolate_boundary_column(v, column, kFree, kFree);
  ASSERT_FALSE(curve.has_value());
  EXPECT_EQ(curve.error().message.rfind("boundary column: ", 0), 0u) << curve.error().message;
  EXPECT_EQ(curve.error().kind, KernelErrorKind::Invalid);
}

TEST(AverageKnots, GrevilleAbscissaeNormalised) {
  const std::vector<double> cubic{0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  const auto g = average_knots(cubic, 3, 5);
  // The second value is the mean of knots 0, 0 and 0.5, the third the mean of 0, 0.5 and 1.
  const std::vector<double> expected{0, 1.0 / 6, 0.5, 5.0 / 6, 1};
  ASSERT_EQ(g.size(), expected.size());
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], expected[i], 1e-15);
  // A range starting at 2 checks that the first knot is subtracted before dividing by the range.
  const std::vector<double> shifted{2, 2, 6, 6};
  EXPECT_EQ(average_knots(shifted, 1, 2), (std::vector<double>{0, 1}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
