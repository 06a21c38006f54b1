/*
 * Places one point in each of the seven regions around a right triangle and checks the nearest
 * point, then tries a triangle collapsed to one corner.
 */
#include "core/check/bvh/point_triangle.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;

TEST(PointTriangleTest, NearestPointByRegion) {
  const Point3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
  struct Case {
    const char* what;
    Point3 p, expected;
  } cases[] = {
      {"above the interior: the projection", {1, 1, 5}, {1, 1, 0}},
      {"beyond a", {-1, -1, 2}, {0, 0, 0}},
      {"beyond b: b exactly", {9, -1, 0}, {4, 0, 0}},
      {"beyond c", {-1, 7, 1}, {0, 4, 0}},
      {"off edge ab", {2, -3, 0}, {2, 0, 0}},
      {"off edge ac", {-3, 2, 0}, {0, 2, 0}},
      {"off edge bc", {3, 3, 0}, {2, 2, 0}},
  };
  for (const Case& k : cases) {
    const Point3 q = point_triangle_query(k.p, a, b, c);
    EXPECT_DOUBLE_EQ(q.x, k.expected.x) << k.what;
    EXPECT_DOUBLE_EQ(q.y, k.expected.y) << k.what;
    EXPECT_DOUBLE_EQ(q.z, k.expected.z) << k.what;
  }
  // Both edge vectors are zero, so d1 and d2 are 0 and the first vertex test already returns a,
  // before any division.
  const Point3 same = point_triangle_query({5, 5, 5}, a, a, a);
  EXPECT_EQ(same.x, 0.0);
  EXPECT_EQ(same.z, 0.0);
}

}  // namespace
}  // namespace vantorel::core::check
