/*
 * Hollows small solids whose wall volumes can be worked out by hand, then compares volume, shell
 * and face counts and the validity report with those numbers. The box tests share one constant
 * 4-cube and mesh it themselves, because hollow_solid takes the tessellation from its caller and
 * uses it to decide whether new corners lie inside. Refusals are compared as whole texts, so
 * rewording a message means changing its case here too. The pole check runs on a bare surface and
 * loose edges, without a solid.
 */
#include "kernel/adapter/modeling/shell_inner_wall.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;
using topology::Solid;

// The 4-cube from the origin; faces bottom, top, y = 0, y = 4, x = 0, x = 4.
const std::vector<Shell> kBox{testing::cube_shell({0, 0, 0}, 4.0)};

// With a wall of 1 and faces 1 and 2 open, the cavity spans x 1 to 3, y 0 to 3 and z 1 to 4, which
// is 2 · 3 · 3 = 18 and leaves 64 - 18 = 46. Its 14 faces are 4 closed outer ones, 4 moved ones
// and 2 · 3 rims; one opening gives 5 + 5 + 1 = 11.
TEST(HollowSolid, HollowedBoxesHaveTheirWallVolumesAndAreValid) {
  const TriangleSoup mesh = mesh_solids_at_model_tolerance(kBox);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> open;
    // The faces are summed over every shell of the result, so the closed case counts 6 outer and 6
    // void faces.
    std::size_t shells, faces;
    double volume;
  };
  const std::vector<Case> cases{
      // A 2 × 2 × 2 void.
      {"closed", {}, 2, 12, 64.0 - 8.0},
      // Five walls and one band rim on the top plane: a 2 × 2 × 3 cavity.
      {"top open", {1}, 1, 11, 64.0 - 12.0},
      {"top open, listed twice", {1, 1}, 1, 11, 64.0 - 12.0},
      // Two openings meeting along an edge: three four-sided rims each.
      {"top and front open", {1, 2}, 1, 14, 64.0 - 18.0},
  };
  for (const Case& c : cases) {
    // The model size 6.93 is the cube's diagonal, 4 · √3.
    auto hollow = hollow_solid(kBox, 1.0, c.open, mesh, 6.93, true);
    ASSERT_TRUE(hollow.has_value()) << c.name << ": " << hollow.error();
    const Solid& solid = hollow.value();
    ASSERT_EQ(solid.boundaries().size(), c.shells) << c.name;
    std::size_t faces = 0;
    for (const Shell& shell : solid.boundaries()) faces += shell.faces.size();
    EXPECT_EQ(faces, c.faces) << c.name;
    // Flat walls have no curvature to approximate, so the volume can be held to 1e-9.
    EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 0.01), c.volume, 1e-9) << c.name;
    const api::ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
  }
}

// One opening on a six-faced box gives a fixed layout: closed outer faces at 0 to 4, their moved
// copies in the same order at 5 to 9, and the rim at 10.
TEST(HollowSolid, OuterFacesAreSharedAndTheRimHoldsTheMovedBoundary) {
  const TriangleSoup mesh = mesh_solids_at_model_tolerance(kBox);
  auto hollow = hollow_solid(kBox, 1.0, std::vector<std::uint32_t>{1}, mesh, 6.93, false);
  ASSERT_TRUE(hollow.has_value()) << hollow.error();
  const auto& faces = hollow.value().boundaries()[0].faces;
  // The closed outer faces first, in order, on the input's own handles.
  const std::vector<std::size_t> closed{0, 2, 3, 4, 5};
  // For k = 1 this compares result face 1 with input face 2, and result face 6 is that face's
  // moved copy.
  for (std::size_t k = 0; k < closed.size(); ++k) {
    // Addresses are compared because an equal surface on a fresh handle would describe the same
    // plane without being shared.
    EXPECT_EQ(faces[k].surface_handle().address(),
              kBox[0].faces[closed[k]].surface_handle().address());
    EXPECT_EQ(faces[k].boundaries()[0].at(0).id(),
              kBox[0].faces[closed[k]].boundaries()[0].at(0).id());
    EXPECT_NE(faces[5 + k].orientation(), kBox[0].faces[closed[k]].orientation());
  }
  // The rim: the top's square with the moved top's square as its hole.
  const topology::Face& rim = faces[10];
  ASSERT_EQ(rim.boundaries().size(), 2u);
  // The moved corners keep the top's height, z = 4, and stand one wall in from the sides: x is 0 +
  // 1 or 4 - 1.
  for (const topology::Edge& e : rim.boundaries()[1]) {
    const Point3 p = e.front().point();
    EXPECT_NEAR(p.z, 4.0, 1e-12);
    EXPECT_TRUE(std::abs(p.x - 1.0) < 1e-9 || std::abs(p.x - 3.0) < 1e-9);
  }
}

// The outer volume is 2 · 2 · 5 · π = 20π. A wall of 0.5 on the side and the floor leaves a cavity
// of radius 1.5 and height 4.5, so 10.125π goes and about 31.02 stays.
TEST(HollowSolid, ACylinderOpenAtTheTopGetsARoundInnerWall) {
  Shell cylinder{topology::testing::closed_cylinder(2, 5).faces};
  // The inverted surface is built from face 2 before that face is changed; faces 2 and 3 then
  // share this one handle.
  const topology::Shared<geometry::Surface> side(topology::inverted(cylinder.faces[2].surface()));
  cylinder.faces[2].set_surface_handle(side);
  cylinder.faces[3].set_surface_handle(side);
  const std::vector<Shell> shells{cylinder};
  const TriangleSoup mesh = mesh_solids_at_model_tolerance(shells);
  auto hollow = hollow_solid(shells, 0.5, std::vector<std::uint32_t>{1}, mesh, 7.55, true);
  ASSERT_TRUE(hollow.has_value()) << hollow.error();
  const Solid& solid = hollow.value();
  // Three closed faces, their three moved copies and one band rim make 7.
  EXPECT_EQ(solid.boundaries()[0].faces.size(), 7u);
  const double pi = std::numbers::pi;
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 0.005), 20.0 * pi - 1.5 * 1.5 * 4.5 * pi,
              0.05);
  const api::ValidityReport report = validity_check(solid, check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
}

// At the apex the radius is 0, so turning about the axis moves the point nowhere and that
// derivative vanishes, while the one along the line does not. At (1, 0, 0) and (-1, 0, 0) the
// radius is 1 and both stay nonzero.
TEST(HollowSolid, AVertexAtAConesApexIsAPole) {
  // The cone swept by the line from its apex (0, 0, 1) to (1, 0, 0).
  const geometry::Surface cone(geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::Curve(geometry::Line<Point3>{Point3(0, 0, 1), Point3(1, 0, 0)}),
      geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}});
  const topology::Vertex apex(Point3(0, 0, 1)), rim(Point3(1, 0, 0)), other(Point3(-1, 0, 0));
  auto line = [](const topology::Vertex& a, const topology::Vertex& b) {
    return topology::Edge(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  };
  const std::vector<topology::Edge> through_apex{line(rim, apex), line(apex, other)};
  // These straight edges cut through the cone's axis instead of following its surface, which does
  // not matter here: the check is about the start vertices.
  const std::vector<topology::Edge> round_the_rim{line(rim, other), line(other, rim)};
  EXPECT_TRUE(wire_has_pole_vertex(cone, through_apex));
  EXPECT_FALSE(wire_has_pole_vertex(cone, round_the_rim));
}

// At thickness 2.5 the walls from x = 0 and x = 4 move to 2.5 and 1.5, past each other, so an edge
// between them would run backwards. In the list {1, 6} the first index is valid, and the message
// has to name the second.
TEST(HollowSolid, RefusalsAreSpelledOut) {
  const TriangleSoup mesh = mesh_solids_at_model_tolerance(kBox);
  const Solid with_void = testing::cube_with_void();
  struct Case {
    const char* name;
    std::vector<Shell> shells;
    std::vector<std::uint32_t> open;
    double thickness;
    bool with_mesh;
    std::string text;
  };
  const std::vector<Case> cases{
      {"two shells",
       with_void.boundaries(),
       {1},
       1.0,
       true,
       "only solids with a single boundary shell can be shelled (this one already has voids)"},
      {"id past the end", kBox, {1, 6}, 1.0, true, "face id 6 out of range (body has 6 faces)"},
      // Opposite walls pass each other: the inner edges across them turn.
      {"too thick",
       kBox,
       {1},
       2.5,
       true,
       "the edge from (0.00, 0.00, 0.00) to (0.00, 4.00, 0.00) collapses"},
      // Without an outer mesh nothing lies inside it.
      {"no mesh",
       kBox,
       {1},
       1.0,
       false,
       "the thickness is too large: the inner wall crosses the outer wall near (1.00, 1.00, 1.00)"},
  };
  for (const Case& c : cases) {
    const std::span<const Triangle> outer =
        c.with_mesh ? std::span<const Triangle>(mesh) : std::span<const Triangle>();
    auto hollow = hollow_solid(c.shells, c.thickness, c.open, outer, 6.93, true);
    ASSERT_FALSE(hollow.has_value()) << c.name;
    EXPECT_EQ(hollow.error(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
