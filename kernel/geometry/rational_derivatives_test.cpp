/*
 * Checks the quotient-rule derivatives against central differences of the order below, closed
 * formulas and a surface of constant weight. The curve tests draw on one rational cubic through
 * curve_ders, and close compares vectors within a tolerance. The difference tests climb order by
 * order, so a value checked at one order is the reference for the next. Stops are caught as text,
 * which pins the exact message.
 */
#include "kernel/geometry/rational_derivatives.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::stop_text;

// Homogeneous derivatives 0 … count − 1 of a rational cubic with unequal weights.
std::vector<Vector4> curve_ders(std::size_t count, double t) {
  const BsplineCurve<Vector4> h(KnotVec::bezier_knots(3),
                                {{0, 0, 0, 1}, {2, 4, 1, 2}, {1.5, 0.5, 3, 0.5}, {6, 0, 0, 3}});
  std::vector<Vector4> d;
  // Orders above 3 of the cubic's homogeneous form are zero, yet the Euclidean ones go on, fed by
  // the weight derivatives in the sum.
  for (std::size_t k = 0; k < count; ++k) d.push_back(h.derivative_of_order(k, t));
  return d;
}

Vector3 curve_derivative(std::size_t order, double t) {
  const auto d = curve_ders(order + 1, t);
  return rational_derivative<Vector4>(d);
}

// The tolerance is relative to b, the reference, and absolute near 0, so the arguments are not
// interchangeable. The negated comparison makes a NaN fail, and tol 0 demands equality.
bool close(const Vector3& a, const Vector3& b, double tol) {
  for (std::size_t i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tol * (1.0 + std::fabs(b[i])))) return false;
  return true;
}

TEST(RationalDerivative, EachOrderIsTheDifferenceQuotientOfTheOneBelow) {
  // A central difference errs by about h² = 1e-10 times a third derivative, and rounding adds
  // about 1e-16/h = 1e-11, so a tolerance of 1e-5 leaves room for the growth of high orders.
  const double h = 1e-5;
  for (double t : {0.2, 0.5, 0.85}) {
    EXPECT_TRUE(close(curve_derivative(0, t), curve_ders(1, t)[0].truncate() / curve_ders(1, t)[0].w, 0.0));
    for (std::size_t order = 1; order <= 6; ++order) {
      const Vector3 fd = (curve_derivative(order - 1, t + h) - curve_derivative(order - 1, t - h)) / (2.0 * h);
      EXPECT_TRUE(close(curve_derivative(order, t), fd, 1e-5)) << "order " << order << " at " << t;
    }
  }
}

TEST(RationalDerivative, ClosedFormsAndBuffersAgreeWithTheGeneralRule) {
  const auto d = curve_ders(40, 0.3);
  std::vector<Vector3> all(40);
  rational_derivatives_into<Vector4>(d, all);
  for (std::size_t order = 0; order <= 2; ++order)
    EXPECT_TRUE(close(rational_derivative<Vector4>(std::span(d).first(order + 1)), all[order], 1e-14));
  // The stack buffer (below 32 entries) and the heap buffer give the same values.
  std::vector<Vector3> short_run(31);
  // C(k) uses orders up to k only, so a shorter span must give the same leading values exactly.
  rational_derivatives_into<Vector4>(std::span(d).first(31), short_run);
  for (std::size_t k = 0; k < 31; ++k) EXPECT_EQ(short_run[k], all[k]);
  // Just the highest order of the span is returned: 31 entries fit the stack buffer and give order
  // 30, all 40 need the heap buffer and give order 39.
  EXPECT_EQ(rational_derivative<Vector4>(std::span(d).first(31)), all[30]);
  EXPECT_EQ(rational_derivative<Vector4>(d), all[39]);
  // A plane curve (Vector3 homogeneous) follows the same rule.
  const std::array<Vector3, 3> plane_ders = {Vector3(2, 4, 2), Vector3(1, 0, 1), Vector3(0, 0, 0)};
  EXPECT_EQ(rational_derivative<Vector3>(std::span<const Vector3>(plane_ders).first(1)), Vector2(1, 2));
  EXPECT_EQ(stop_text([&] {
              std::array<Vector3, 5> evals{};
              rational_derivatives_into<Vector4>(d, evals);
            }),
            "evals must be no shorter than ders.");
}

// The surface (x, y, z) = (1, v, 0)/(1 + u): homogeneous (1, v, 0, 1 + u),
// bilinear. ∂^m/∂u^m (1 + u)^(−1) = (−1)^m·m!/(1 + u)^(m+1), and the y
// component is v times that; any order above 1 in v vanishes.
TEST(RationalSurfaceDerivative, MatchesTheClosedFormAtEveryOrder) {
  const NurbsSurface s(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                       {{{1, 0, 0, 1}, {1, 1, 0, 1}}, {{1, 0, 0, 2}, {1, 1, 0, 2}}});
  const double u = 0.4, v = 0.7;
  double factorial = 1.0;
  for (std::size_t m = 0; m <= 12; ++m) {
    if (m > 0) factorial *= static_cast<double>(m);
    const double du = (m % 2 == 0 ? 1.0 : -1.0) * factorial / std::pow(1.0 + u, static_cast<double>(m + 1));
    // Orders up to 12 and 9 cross the limit of 7 below which nothing is allocated, so both kinds
    // of storage are exercised.
    for (std::size_t n = 0; n <= 9; ++n) {
      SCOPED_TRACE("order (" + std::to_string(m) + ", " + std::to_string(n) + ")");
      const Vector3 expected = n == 0 ? Vector3(du, v * du, 0) : n == 1 ? Vector3(0, du, 0) : Vector3::zero();
      const Vector3 got = nurbs_surface_derivative_mn(s, m, n, u, v);
      // The bound scales with du because the values grow like m!: at m = 12 |du| is about 6.0e6,
      // where a fixed 1e-12 would lie below double resolution.
      EXPECT_NEAR(got.x, expected.x, 1e-12 * std::fabs(du));
      EXPECT_NEAR(got.y, expected.y, 1e-12 * std::fabs(du));
      EXPECT_EQ(got.z, 0.0);
    }
  }
}

TEST(RationalSurfaceDerivative, MixedOrdersAreDifferenceQuotients) {
  const double weights[3][3] = {{1.0, 2.0, 0.5}, {1.5, 3.0, 1.0}, {0.7, 1.0, 2.5}};
  std::vector<std::vector<Vector4>> rows(3);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      rows[i].push_back(core::to_homogeneous(Point3(double(i), double(j), double((i * j) % 2)), weights[i][j]));
  const NurbsSurface s(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), rows);
  const double u = 0.35, v = 0.6, h = 1e-5;
  for (std::size_t m = 0; m <= 4; ++m) {
    for (std::size_t n = 0; m + n <= 8; ++n) {
      if (m + n == 0) continue;
      // Differences go along u while m > 0 and along v for m = 0, so every order but (0, 0) has a
      // lower one to lean on.
      const Vector3 fd =
          m > 0 ? (nurbs_surface_derivative_mn(s, m - 1, n, u + h, v) - nurbs_surface_derivative_mn(s, m - 1, n, u - h, v)) / (2 * h)
                : (nurbs_surface_derivative_mn(s, m, n - 1, u, v + h) - nurbs_surface_derivative_mn(s, m, n - 1, u, v - h)) / (2 * h);
      EXPECT_TRUE(close(nurbs_surface_derivative_mn(s, m, n, u, v), fd, 1e-4)) << m << ", " << n;
    }
  }
  // Constant weight 2: every order is the homogeneous one halved.
  for (auto& row : rows)
    for (Vector4& p : row) p = core::to_homogeneous(core::to_point(p), 2.0);
  // The derivatives of a constant weight vanish, which leaves only the division by w(0, 0) in the
  // rule.
  const NurbsSurface flat(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), rows);
  for (std::size_t m = 0; m <= 9; ++m)
    for (std::size_t n = 0; n <= 3; ++n)
      EXPECT_TRUE(close(nurbs_surface_derivative_mn(flat, m, n, u, v),
                        flat.homogeneous_derivative(m, n, u, v).truncate() / 2.0, 1e-13));
}

TEST(RationalSurfaceDerivative, TableShapes) {
  EXPECT_EQ(rational_surface_derivative({}), Vector3::zero());
  const std::array<std::span<const Vector4>, 1> empty_row = {std::span<const Vector4>()};
  EXPECT_EQ(rational_surface_derivative(empty_row), Vector3::zero());
  // A row shorter than row 0 is an index stop.
  const std::array<Vector4, 3> row0 = {Vector4(1, 1, 1, 1), Vector4(0, 1, 0, 0), Vector4(0, 0, 0, 0)};
  // Row 0 asks for three columns, so row 1 is read at index 1, just past its single entry.
  const std::array<Vector4, 1> row1 = {Vector4(1, 0, 0, 0)};
  const std::array<std::span<const Vector4>, 2> ragged = {std::span<const Vector4>(row0),
                                                          std::span<const Vector4>(row1)};
  EXPECT_EQ(stop_text([&] { (void)rational_surface_derivative(ragged); }),
            "index out of bounds: the len is 1 but the index is 1");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
