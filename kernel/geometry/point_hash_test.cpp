#include "kernel/geometry/point_hash.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geometry/polygon.hpp"
#include "kernel/geometry/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Point3;

TEST(PointHash, RecordedValuesAtTheOrigin) {
  EXPECT_NEAR(point_hash(Point2(0, 0)), 0.658763, 1e-6);
  EXPECT_NEAR(point_hash(Point3(0, 0, 0)), 0.330631, 1e-6);
  EXPECT_NEAR(point_hash_pair(Point3(0, 0, 0)).second, 0.466660, 1e-6);
}

TEST(PointHash, StaysInTheUnitIntervalAndSeparatesNearbyPoints) {
  testing::Lcg random(7);
  for (int i = 0; i < 2000; ++i) {
    const Point3 p(random.uniform(-1e3, 1e3), random.uniform(-1, 1), random.uniform(-1e-3, 1e-3));
    const auto [h1, h2] = point_hash_pair(p);
    EXPECT_EQ(h1, point_hash(p));
    for (const double h : {h1, h2, point_hash(Point2(p.x, p.y))}) {
      ASSERT_GE(h, 0.0);
      ASSERT_LE(h, 1.0);
    }
  }
  // The coordinate order matters: swapped coordinates hash differently.
  EXPECT_NE(point_hash(Point2(0.25, 0.5)), point_hash(Point2(0.5, 0.25)));
  EXPECT_NE(point_hash(Point3(1, 2, 3)), point_hash(Point3(3, 2, 1)));
}

// The recipes written out with their fixed grouping: the polygon test's ray
// angle over two coordinates, and the space hash over three. Any regrouping
// in the library (or a contraction into FMA) moves every probe and ray.
double fract(double z) { return z - std::floor(z); }
double coordinate(double c) {
  return fract(std::sin(c * 61.909685033545934 + 8.436303256302796) * 220.6786200836378);
}
double pair(double x, double y) {
  return fract(std::sin(y * 68.94807014710901 + x * 9.784225605373198) * 81.49907289737997);
}

TEST(PointHash, FollowsTheFixedRecipesBitForBit) {
  testing::Lcg random(11);
  for (int i = 0; i < 200; ++i) {
    const double x = random.uniform(-10, 10), y = random.uniform(-10, 10);
    const double z = random.uniform(-1e3, 1e3);
    const double h = pair(coordinate(x), coordinate(y));
    ASSERT_EQ(point_hash(Point2(x, y)), h);
    const double theta = h * 6.283185307179586;
    const core::Vector2 ray = polygon_test_ray_direction(x, y);
    ASSERT_EQ(ray.x, std::cos(theta));
    ASSERT_EQ(ray.y, std::sin(theta));

    const double b1 = pair(coordinate(y), coordinate(z));
    const double b2 = pair(coordinate(z), coordinate(x));
    const double b3 = pair(coordinate(x), coordinate(y));
    const double h1 = fract(std::sin((98.54090184430027 * b1 + 67.78141684128485 * b2) +
                                     2.0948068876946224 * b3) *
                            280.4659654793662);
    const double h2 = fract(std::sin((31.298218789251166 * b1 + 20.629869323489913 * b2) +
                                     49.45405453340679 * b3) *
                            65.41804793662531);
    ASSERT_EQ(point_hash_pair(Point3(x, y, z)), std::pair(h1, h2));
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
