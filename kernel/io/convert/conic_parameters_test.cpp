/*
 * Checks the parabola on and off the curve, then spot-checks the ellipse and hyperbola, including
 * points that have no parameter.
 */
#include "kernel/io/convert/conic_parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace g = geometry;
using core::Point2;

constexpr double kPi = std::numbers::pi;

TEST(ConicParameterTest, ParabolaPointsOnTheCurveAndOffIt) {
  for (const double t : {-3.0, -0.25, 0.0, 0.5, 2.0, 40.0}) {
    // Exact equality holds because these points take the on-curve branch, where halving 2t is
    // exact.
    EXPECT_EQ(unit_parabola_parameter(t * t, 2 * t), t);
  }
  // Off the curve: the nearest point, found against a fine sampling.
  for (const Point2 q : {Point2{0, 2}, Point2{3, 0}, Point2{-1, -5}, Point2{10, 0.1}}) {
    const auto t = unit_parabola_parameter(q.x, q.y);
    ASSERT_TRUE(t);
    const auto d2 = [&](double s) { return std::pow(s * s - q.x, 2) + std::pow(2 * s - q.y, 2); };
    // No sample may be nearer than the returned point; the 1e-12 leaves room for rounding.
    for (double s = -5; s <= 5; s += 1e-3) EXPECT_LE(d2(*t), d2(s) + 1e-12) << q.x << ", " << q.y;
  }
  EXPECT_FALSE(unit_parabola_parameter(std::nan(""), 0));
  // The point lies 5e-7 from the centre, too close for an angle to be given.
  EXPECT_FALSE(unit_conic_parameter(g::UnitConic::Ellipse, 0, 5e-7));
  EXPECT_EQ(unit_conic_parameter(g::UnitConic::Ellipse, 0, -1), 1.5 * kPi);
  EXPECT_EQ(unit_conic_parameter(g::UnitConic::Hyperbola, std::cosh(0.75), std::sinh(0.75)).value_or(9),
            0.75);
  EXPECT_FALSE(unit_conic_parameter(g::UnitConic::Hyperbola, INFINITY, 0));
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
