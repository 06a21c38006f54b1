#include "kernel/geometry/bounded_nearest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/sphere.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Point3;

// The unit square in z = 0: (u, v) ↦ (u, v, 0) on [0, 1]².
Surface unit_square() { return Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }

// A saddle over the unit square: z = (2u − 1)² − (2v − 1)², a biquadratic
// Bézier patch.
Surface saddle() {
  const double a[3] = {1.0, -1.0, 1.0};
  std::vector<std::vector<Point3>> cps(3, std::vector<Point3>(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cps[i][j] = {0.5 * i, 0.5 * j, a[i] - a[j]};
  return BsplineSurface<Point3>(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), cps);
}

// The smallest squared distance over a fine grid of the unit square.
double brute_force(const Surface& s, const Point3& p) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= 400; ++i)
    for (int j = 0; j <= 400; ++j)
      best = std::min(best, core::distance2(s.evaluate(i / 400.0, j / 400.0), p));
  return best;
}

TEST(BoundedNearestParameter, AGridSampleIsReturnedExactly) {
  const auto uv = bounded_nearest_parameter(unit_square(), {0.2, 0.4, 0.0});
  ASSERT_TRUE(uv);
  EXPECT_EQ(*uv, (Point2{0.2, 0.4}));
}

TEST(BoundedNearestParameter, EdgesAndCornersHoldTheLeavingComponent) {
  struct Case {
    Point3 target;
    Point2 expected;
  };
  const Case cases[] = {
      {{0.37, -1.0, 0.3}, {0.37, 0.0}},  // below the v = 0 edge
      {{1.5, 0.63, -0.2}, {1.0, 0.63}},  // beyond the u = 1 edge
      {{-1.0, -1.0, 1.0}, {0.0, 0.0}},   // outside the corner
  };
  for (const Case& c : cases) {
    const auto uv = bounded_nearest_parameter(unit_square(), c.target);
    ASSERT_TRUE(uv);
    // The squared distance resolves the free component to about
    // sqrt(ulp · f), here some 1e-8.
    EXPECT_NEAR(uv->x, c.expected.x, 1e-7);
    EXPECT_NEAR(uv->y, c.expected.y, 1e-7);
    EXPECT_GE(uv->x, 0.0);
    EXPECT_LE(uv->x, 1.0);
    EXPECT_GE(uv->y, 0.0);
    EXPECT_LE(uv->y, 1.0);
  }
}

TEST(BoundedNearestParameter, FindsTheMinimumBesideASaddleOfTheDistance) {
  const Surface s = saddle();
  for (const Point3 p : {Point3{0.5, 0.5, 0.6}, Point3{0.5, 0.5, -0.6}, Point3{0.1, 0.9, 2.0}}) {
    const auto uv = bounded_nearest_parameter(s, p);
    ASSERT_TRUE(uv);
    EXPECT_LE(core::distance2(s.evaluate(uv->x, uv->y), p), brute_force(s, p) + 1e-9);
  }
}

// Started from a given point (one outside the rectangle is moved into it),
// the search reaches the grid's answer, and stays in the rectangle.
TEST(BoundedNearestParameter, ASearchFromAStartReachesTheGridsFoot) {
  struct Case {
    Surface surface;
    Point3 target;
    Point2 start;
  };
  const Case cases[] = {
      {unit_square(), {1.5, 0.63, -0.2}, {0.1, 0.1}},
      {unit_square(), {-1.0, -1.0, 1.0}, {3.0, -2.0}},
      {saddle(), {0.1, 0.9, 2.0}, {0.3, 0.6}},
      {saddle(), {0.5, 0.5, -0.6}, {0.45, 0.5}},
  };
  for (const Case& c : cases) {
    const auto from_start = bounded_nearest_parameter(c.surface, c.target, c.start);
    const auto from_grid = bounded_nearest_parameter(c.surface, c.target);
    ASSERT_TRUE(from_start && from_grid);
    EXPECT_NEAR(core::distance2(c.surface.evaluate(from_start->x, from_start->y), c.target),
                core::distance2(c.surface.evaluate(from_grid->x, from_grid->y), c.target), 1e-12);
    EXPECT_GE(from_start->x, 0.0);
    EXPECT_LE(from_start->x, 1.0);
    EXPECT_GE(from_start->y, 0.0);
    EXPECT_LE(from_start->y, 1.0);
  }
  EXPECT_FALSE(bounded_nearest_parameter(unit_square(), {0.2, 0.4, 0.0},
                                         {std::numeric_limits<double>::quiet_NaN(), 0.5}));
}

TEST(BoundedNearestParameter, ThePoleOfASphereLiesOnTheRectangleEdge) {
  const Surface sphere = SphericalSurface{Sphere{{0, 0, 0}, 1.0}};
  const auto uv = bounded_nearest_parameter(sphere, {0.0, 0.0, 3.0});
  ASSERT_TRUE(uv);
  EXPECT_NEAR(core::distance(sphere.evaluate(uv->x, uv->y), Point3{0, 0, 1}), 0.0, 1e-9);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
