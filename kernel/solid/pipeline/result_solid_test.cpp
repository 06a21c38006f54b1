/*
 * Checks how a flat face list is regrouped into shells and which outcome comes back. The inputs
 * start from the two-cube fixture, whose faces 0 to 5 belong to A and 6 to 11 to B, and each test
 * reorders, removes or inserts faces by those positions. Shells are recognised by face count and
 * by the address of a face's surface.
 */
#include "kernel/solid/pipeline/result_solid.hpp"

#include <gtest/gtest.h>

#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::Face;

std::vector<Face> two_cubes() { return testing::two_unit_cubes().faces; }

TEST(ResultSolid, DisjointClosedFacesGiveOneShellEachInListOrder) {
  std::vector<Face> faces = two_cubes();
  // After the rotation B's faces stand at 0 to 5 and A's at 6 to 11, so the first shell must be
  // B's: list order decides, not build order.
  std::rotate(faces.begin(), faces.begin() + 6, faces.end());  // B's faces first
  const void* first = faces[0].surface_handle().address();
  auto solid = solid_from_result_faces("or", faces);
  ASSERT_TRUE(solid);
  ASSERT_EQ(solid->boundaries().size(), 2u);
  EXPECT_EQ(solid->boundaries()[0].faces[0].surface_handle().address(), first);
  EXPECT_EQ(solid->id_allocator(), 1u);
}

TEST(ResultSolid, FirstOpenShellIsReportedWithTheOperation) {
  std::vector<Face> faces = two_cubes();
  // The higher index goes first. Erasing face 1 first would leave eleven faces, and position 11
  // would then be the end of the list.
  faces.erase(faces.begin() + 11);  // B open
  faces.erase(faces.begin() + 1);   // A open
  auto solid = solid_from_result_faces("or", faces);
  ASSERT_FALSE(solid);
  EXPECT_EQ(topology::to_string(solid.error()),
            "invalid output shell for `or`: This shell is not oriented and closed.");
}

TEST(ResultSolid, EmptyListGivesASolidWithoutShells) {
  auto solid = solid_from_result_faces("and", {});
  ASSERT_TRUE(solid);
  EXPECT_TRUE(solid->boundaries().empty());
}

TEST(ResultSolid, FaceWithoutEdgesIsAShellOfItsOwn) {
  const topology::Face sphere = Face::new_unchecked(
      {}, topology::Shared<topology::Surface>(geometry::SphericalSurface{
              geometry::Sphere{{0, 0, 0}, 1.0}, core::Matrix4::identity(), true}));
  std::vector<Face> faces = two_cubes();
  faces.erase(faces.begin() + 6, faces.end());
  // The sphere splits the cube's faces into 0 to 2 and 4 to 6, yet they must still form one shell
  // of six. That shell comes first because its first face is at 0, the sphere's at 3.
  faces.insert(faces.begin() + 3, sphere);
  auto solid = solid_from_result_faces("or", faces);
  ASSERT_TRUE(solid);
  ASSERT_EQ(solid->boundaries().size(), 2u);
  EXPECT_EQ(solid->boundaries()[0].faces.size(), 6u);
  ASSERT_EQ(solid->boundaries()[1].faces.size(), 1u);
  EXPECT_EQ(solid->boundaries()[1].faces[0].surface_handle().address(),
            sphere.surface_handle().address());
}

}  // namespace
}  // namespace vantorel::kernel::solid
