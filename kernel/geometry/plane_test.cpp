#include "kernel/geometry/plane.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;

TEST(PlaneFromPoints, RefusesDegenerateAndNonPlanarSets) {
  struct Case {
    const char* name;
    std::vector<Point3> points;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one point", {{1, 2, 3}}},
      {"coincident within 1e-6", {{1, 2, 3}, {1, 2, 3 + 5e-7}, {1 + 5e-7, 2, 3}}},
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {-3, -3, -3}}},
      {"one point 2e-6 off", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 2e-6}}},
      {"not a number", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0.5, NAN}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(Plane::from_points(c.points)) << c.name;
}

TEST(PlaneFromPoints, KeepsThePointsOrderAndToleratesSmallOffsets) {
  // The first point is o; p is the first point apart from it (the repeated
  // first point is skipped), q the first point off their line.
  const std::vector<Point3> points = {
      {1, 1, 5}, {1, 1, 5}, {3, 1, 5}, {5, 1, 5}, {2, 4, 5 + 9e-7}, {0, 0, 5}};
  const auto plane = Plane::from_points(points);
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->o, Point3(1, 1, 5));
  EXPECT_EQ(plane->p, Point3(3, 1, 5));
  EXPECT_EQ(plane->q, Point3(2, 4, 5 + 9e-7));

  // Reversing the order flips the orientation of (p − o) × (q − o).
  const std::vector<Point3> reversed(points.rbegin(), points.rend());
  const auto flipped = Plane::from_points(reversed);
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->o, Point3(0, 0, 5));
  const auto n = core::cross(plane->p - plane->o, plane->q - plane->o);
  const auto m = core::cross(flipped->p - flipped->o, flipped->q - flipped->o);
  EXPECT_GT(n.z, 0.0);
  EXPECT_LT(m.z, 0.0);
}

TEST(PlaneFromPoints, TiltedPlaneMeasuresTrueDistance) {
  // The plane x + y + z = 3 with one point moved along the normal.
  const double s = 1.0 / std::sqrt(3.0);
  auto along_normal = [&](double d) { return Point3(1 + d * s, 1 + d * s, 1 + d * s); };
  std::vector<Point3> points = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, along_normal(9e-7)};
  EXPECT_TRUE(Plane::from_points(points));
  points.back() = along_normal(1.1e-6);
  EXPECT_FALSE(Plane::from_points(points));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
