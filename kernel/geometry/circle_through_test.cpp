#include "kernel/geometry/circle_through.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector3;

// Three points at angles t0, t1, t2 on a circle of a known centre, radius
// and plane (spanned by the unit x and y, normal x × y): the circle comes
// back, its normal the one the points turn counter-clockwise about, on
// small and large circles, short arcs and nearly whole ones, either order.
TEST(CircleThrough, GivesTheCircleThePointsLieOn) {
  struct Case {
    Point3 centre;
    double radius;
    Vector3 x, y;
    double t0, t1, t2;
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {{0, 0, 0}, 1, {1, 0, 0}, {0, 1, 0}, 0, 1, 2},
      {{10, -20, 5}, 250, {s, s, 0}, {0, 0, 1}, 0.1, 0.11, 0.125},
      {{-3, 4, 1e3}, 1e-3, {0, s, s}, {1, 0, 0}, 0, 3, 6.2},
      {{1, 2, 3}, 7, {1, 0, 0}, {0, 0.6, 0.8}, 2, 1, 0},  // clockwise about x × y
  };
  for (const Case& c : cases) {
    const auto at = [&](double t) {
      return c.centre + (c.x * std::cos(t) + c.y * std::sin(t)) * c.radius;
    };
    const std::optional<PointsCircle> circle = circle_through(at(c.t0), at(c.t1), at(c.t2));
    ASSERT_TRUE(circle);
    const double scale = core::magnitude(c.centre.to_vec()) + c.radius;
    EXPECT_NEAR(core::distance(circle->centre, c.centre), 0.0, 1e-9 * scale);
    EXPECT_NEAR(circle->radius, c.radius, 1e-9 * scale);
    const Vector3 n = core::cross(c.x, c.y) * (c.t1 > c.t0 ? 1.0 : -1.0);
    EXPECT_NEAR(core::dot(circle->normal, n), 1.0, 1e-12);
    const Vector3 m = core::cross(at(c.t1) - at(c.t0), at(c.t2) - at(c.t0));
    EXPECT_EQ(circle->cross2, core::dot(m, m));
  }
}

TEST(CircleThrough, RefusesPointsInLineOrNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(circle_through({0, 0, 0}, {1, 1, 1}, {3, 3, 3}));
  EXPECT_FALSE(circle_through({1, 2, 3}, {1, 2, 3}, {4, 5, 6}));
  EXPECT_FALSE(circle_through({0, 0, 0}, {1, 0, 0}, {0, NAN, 0}));
  EXPECT_FALSE(circle_through({0, 0, 0}, {1, 0, 0}, {0, inf, 0}));
  EXPECT_FALSE(circle_through({0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0}));  // |m|² overflows
}

}  // namespace
}  // namespace vantorel::kernel::geometry
