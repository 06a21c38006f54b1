#include "kernel/geometry/hyperbola.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::kernel::geometry {
namespace {

double squared_distance(double t, double x, double y) {
  const auto p = Hyperbola::point(t);
  return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
}

// The nearest parameter by dense sampling and a golden-section refinement.
double brute_force_nearest(double x, double y) {
  double best = -12.0;
  for (double t = -12.0; t <= 12.0; t += 1e-3)
    if (squared_distance(t, x, y) < squared_distance(best, x, y)) best = t;
  double lo = best - 2e-3, hi = best + 2e-3;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 200; ++i) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    (squared_distance(a, x, y) < squared_distance(b, x, y) ? hi : lo) = (a + b) / 2.0;
  }
  return (lo + hi) / 2.0;
}

TEST(HyperbolaNearestParameter, WorkedPoints) {
  struct Case {
    double x, y, t, tolerance;
  };
  const Case cases[] = {
      {1.0, 0.0, 0.0, 1e-7},                                 // the vertex, a double root
      {std::cosh(2.5), std::sinh(2.5), 2.5, 1e-12},          // on the branch, far out
      {std::cosh(-2.0), std::sinh(-2.0), -2.0, 1e-12},       // a second real root exists
      {3.0, -1.0, -1.357, 5e-4},
      {0.2, 0.5, 0.27325, 5e-6},
      {-3.0, 1.0, 0.20106, 5e-6},                            // beyond the other branch
  };
  for (const Case& c : cases) {
    const auto t = Hyperbola::nearest_parameter(c.x, c.y);
    ASSERT_TRUE(t.has_value()) << c.x << ", " << c.y;
    EXPECT_NEAR(*t, c.t, c.tolerance) << c.x << ", " << c.y;
  }
}

TEST(HyperbolaNearestParameter, EquidistantPointsPickOneOfTheTwo) {
  const auto t = Hyperbola::nearest_parameter(5.0, 0.0);
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(std::abs(*t), 1.5668, 1e-4);
}

// The result is the global minimum of the distance, for points on both sides
// of the branch, near its evolute and far away.
TEST(HyperbolaNearestParameter, AgreesWithDenseSampling) {
  const double points[][2] = {{0.0, 0.0},  {2.0, 0.3},  {1.5, -4.0}, {-2.0, -2.0},
                              {10.0, 9.0}, {4.0, 0.01}, {0.9, 0.05}, {30.0, -40.0},
                              {2.5, 1e-9}, {-0.5, 7.0}};
  for (const auto& p : points) {
    const auto t = Hyperbola::nearest_parameter(p[0], p[1]);
    ASSERT_TRUE(t.has_value()) << p[0] << ", " << p[1];
    const double reference = brute_force_nearest(p[0], p[1]);
    EXPECT_LE(squared_distance(*t, p[0], p[1]),
              squared_distance(reference, p[0], p[1]) * (1 + 1e-9) + 1e-12)
        << p[0] << ", " << p[1] << ": " << *t << " vs " << reference;
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
