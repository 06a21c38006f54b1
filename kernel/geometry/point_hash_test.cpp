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

TEST(PointHash, IsThePolygonTestRaysAngle) {
  testing::Lcg random(11);
  for (int i = 0; i < 200; ++i) {
    const double x = random.uniform(-10, 10), y = random.uniform(-10, 10);
    const double theta = point_hash(Point2(x, y)) * 6.283185307179586;
    const core::Vector2 ray = polygon_test_ray_direction(x, y);
    ASSERT_EQ(ray.x, std::cos(theta));
    ASSERT_EQ(ray.y, std::sin(theta));
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
