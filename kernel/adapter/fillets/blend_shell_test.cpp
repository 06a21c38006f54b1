/*
 * Checks the tables of the blend context on shells whose counts are known by hand: a cube, a
 * cylinder with two seams, a face that meets its own seam twice, and a tiny cube. Together they
 * cover edges met more than once, faces presented inward, surfaces that are not planes, and the
 * lower limit of the size scale.
 */
#include "kernel/adapter/fillets/blend_shell.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;

TEST(MakeBlendContext, PlanesEdgeFacesAndVertexEdgesOfACube) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  std::vector<topology::Face> faces = cube.faces;
  faces[1] = faces[1].inverse();  // the top presented inward
  const blend::BlendContext c = make_blend_context(faces, 2.5, true, false);
  ASSERT_EQ(c.faces.size(), 6u);
  ASSERT_EQ(c.face_planes.size(), 6u);
  EXPECT_TRUE(c.face_planes[0].is_plane);
  EXPECT_EQ(c.face_planes[1].normal, Vector3(0, 0, -1));  // the inverted plane's normal
  // The six square faces walk 24 edges, two visits for each of the 12.
  EXPECT_EQ(c.edge_faces.size(), 12u);
  for (const auto& [edge, users] : c.edge_faces) {
    ASSERT_EQ(users.size(), 2u);
    // Faces are visited by rising index, which is what puts the users in ascending order.
    EXPECT_LT(users[0], users[1]);
  }
  EXPECT_EQ(c.vertex_edges.size(), 8u);
  for (const auto& [vertex, edges] : c.vertex_edges) {
    ASSERT_EQ(edges.size(), 3u);
    std::set<std::uintptr_t> distinct;
    for (const topology::Edge& e : edges) {
      // Holds although each edge is walked against its own direction by one of its faces, because
      // the entry is turned back before it is stored.
      EXPECT_TRUE(e.orientation());
      distinct.insert(e.id().value());
    }
    EXPECT_EQ(distinct.size(), 3u);
  }
  EXPECT_DOUBLE_EQ(c.model_size, std::sqrt(3.0));
  EXPECT_EQ(c.size, 2.5);
  EXPECT_TRUE(c.chamfer);
  EXPECT_FALSE(c.curvature_continuous);
  EXPECT_EQ(c.shell.faces.size(), 6u);
}

TEST(MakeBlendContext, CurvedFacesSeamsAndTinyShells) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const blend::BlendContext c = make_blend_context(cylinder.faces, 1.0, false, true);
  EXPECT_TRUE(c.face_planes[0].is_plane);
  EXPECT_FALSE(c.face_planes[2].is_plane);
  // Each seam is used by both side halves: listed once per face.
  EXPECT_EQ(c.edge_faces.at(cylinder.seams[0].id()), (std::vector<std::uint64_t>{2, 3}));
  // A single side face that runs along its seam twice lists itself once.
  const topology::Edge& s = cylinder.seams[0];
  const topology::Face& half = cylinder.faces[2];
  const topology::Face seamed = topology::Face::new_unchecked(
      {topology::Wire{half.boundaries()[0].at(0), s.inverse(), s}}, half.surface_handle());
  // Both visits to the seam happen at face 0. The search in the user list has to drop the second
  // one, as the check for edges already seen comes after it.
  const blend::BlendContext one = make_blend_context(std::vector{seamed}, 1.0, false, false);
  EXPECT_EQ(one.edge_faces.at(s.id()), (std::vector<std::uint64_t>{0}));

  // The diagonal of this cube is about 1.7e-5, well under the limit of 0.001.
  const topology::testing::BuiltShell tiny =
      topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 1e-5),
                                     topology::testing::cube_loops());
  EXPECT_EQ(make_blend_context(tiny.faces, 1.0, false, false).model_size, 0.001);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
