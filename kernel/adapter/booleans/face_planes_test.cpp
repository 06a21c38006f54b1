/*
 * Checks the plane records of a box and a cylinder, the walk over coplanar pairs and the
 * projection of triangles. The pair tests use hand-made records, so each rejection has one cause:
 * distance, tilt or not being a plane.
 */
#include "kernel/adapter/booleans/face_planes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using topology::Shell;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// The walk keeps a reference to tol, which as a parameter lives until the walk has ended.
Pairs all_pairs(std::span<const FacePlane> a, std::span<const FacePlane> b, double tol) {
  Pairs out;
  CoplanarFacePairs walk = coplanar_face_pairs(a, b, tol);
  while (auto p = walk.next()) out.push_back(*p);
  return out;
}

TEST(FacePlanes, GiveTheNormalTheFaceFacesAlong) {
  std::vector<topology::Face> box = solid::testing::box({0, 0, 0}, {1, 1, 2});
  box[1].invert();  // the top, used from its back
  std::vector<topology::Face> cylinder = solid::testing::cylinder(0, 0, 1, 0, 1);
  const std::vector<Shell> shells{{box}, {cylinder}};
  const std::vector<FacePlane> planes = face_planes(shells);
  // Six box faces come first, then two caps and two sides of the cylinder.
  ASSERT_EQ(planes.size(), 10u);
  const Vector3 expected[6] = {{0, 0, -1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (std::size_t k = 0; k < 6; ++k) {
    ASSERT_TRUE(planes[k].plane) << k;
    EXPECT_NEAR(core::distance(Point3() + planes[k].normal, Point3() + expected[k]), 0, 1e-15) << k;
  }
  // Inverting the top turned its normal to (0, 0, -1) but left its point at height 2.
  EXPECT_NEAR(planes[1].point.z, 2, 1e-15);
  // Cylinder sides are no planes and carry zeros.
  for (std::size_t k : {8u, 9u}) {
    EXPECT_FALSE(planes[k].plane);
    EXPECT_EQ(planes[k].normal, Vector3(0, 0, 0));
  }
}

TEST(CoplanarFacePairs, PairParallelPlanesWithinTheTolerance) {
  const FacePlane up{true, {0, 0, 1}, {0, 0, 1}};
  const FacePlane down{true, {5, 5, 1}, {0, 0, -1}};
  const FacePlane apart{true, {0, 0, 1.002}, {0, 0, 1}};  // 2 × tolerance away
  // A tilt of 1e-4 gives a cosine of about 1 - 5e-9 = 0.999999995, just under the limit of
  // 0.999999999.
  const FacePlane tilted{true, {0, 0, 1}, core::normalize(Vector3(1e-4, 0, 1))};
  const FacePlane curved{};
  const std::vector<FacePlane> first{curved, up, down};
  const std::vector<FacePlane> second{up, apart, tilted, curved, down};
  // Opposite normals still pair, and the shift of (5, 5) within the plane adds no distance. The
  // curved record at index 0 is skipped, so i starts at 1.
  EXPECT_EQ(all_pairs(first, second, 0.001), (Pairs{{1, 0}, {1, 4}, {2, 0}, {2, 4}}));
  EXPECT_TRUE(all_pairs(second, {}, 0.001).empty());
}

TEST(CoplanarFacePairs, ReadTheToleranceAgainAtEachNewFirstFace) {
  const FacePlane a{true, {0, 0, 0}, {0, 0, 1}};
  const FacePlane near{true, {0, 0, 0.5}, {0, 0, 1}};
  const std::vector<FacePlane> first{a, a};
  const std::vector<FacePlane> second{near, near};
  double tol = 1.0;
  CoplanarFacePairs walk = coplanar_face_pairs(first, second, tol);
  EXPECT_EQ(walk.next(), (std::pair<std::size_t, std::size_t>{0, 0}));
  tol = 0.1;  // the current first face keeps the tolerance it started with
  EXPECT_EQ(walk.next(), (std::pair<std::size_t, std::size_t>{0, 1}));
  // The second first face reads 0.1, and both candidates lie 0.5 away.
  EXPECT_EQ(walk.next(), std::nullopt);
}

TEST(ProjectTrianglesToPlane, MeasuresAlongTheGivenAxes) {
  // The first axis has length 2, so distances along it double: corner (2, 5, 1) is offset by (1,
  // 4, 0) and maps to (2, 0), its y offset dropping out.
  const PlaneFrame frame{{1, 1, 1}, {2, 0, 0}, {0, 0, 1}};
  const std::vector<Triangle> triangles{{Point3(1, 1, 1), Point3(2, 5, 1), Point3(1, 0, 4)}};
  const std::vector<Triangle2> projected = project_triangles_to_plane(triangles, frame);
  ASSERT_EQ(projected.size(), 1u);
  EXPECT_EQ(projected[0], (Triangle2{core::Point2(0, 0), core::Point2(2, 0), core::Point2(0, 3)}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
