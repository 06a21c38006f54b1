/*
 * Checks the display mesh at three levels: the chord clamp alone, the gathering of hand-built
 * shells, and whole solids taken from a handle to the finished mesh. Hand-built shells allow exact
 * index and point arrays to be compared. Solids are checked by their numbering, enclosed volume
 * and area, and against the same shells meshed one at a time and then gathered. The last test
 * covers the answers that need no meshing: a stored mesh, a cancelled run and a shape that is not
 * a solid.
 */
#include "kernel/adapter/bodies/display_tessellation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/api/mesh_checks.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;

TEST(DisplayTessellation, ChordToleranceFollowsTheBodySize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double tolerance;
    std::optional<double> diagonal;
    double chord;
  };
  // A NaN tolerance lands on the coarse end, 0.005 × 10 = 0.05, when there is a usable diagonal,
  // and on the 0.001 floor when there is none.
  const std::vector<Case> cases = {
      {0.01, 10.0, 0.01},   // inside [0.001, 0.05]
      {5.0, 10.0, 0.05},    // coarser than 0.005 × d
      {1e-9, 10.0, 0.001},  // finer than 1e-4 × d, no 0.001 floor of its own
      {1e-9, 0.1, 1e-5},
      {nan, 10.0, 0.05},
      {0.0001, std::nullopt, 0.001},  // no box
      {0.5, std::nullopt, 0.5},
      {0.5, 0.0, 0.5},
      {0.0001, inf, 0.001},
      {0.0001, nan, 0.001},
      {nan, std::nullopt, 0.001},
  };
  // A failing row prints its tolerance and diagonal, with -1 standing for no diagonal.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(display_chord_tolerance(c.tolerance, c.diagonal), c.chord)
        << c.tolerance << " " << c.diagonal.value_or(-1);
}

TEST(DisplayTessellation, SolidFacesAndEdgesAreNumberedAcrossShells) {
  const ShapeHandle body = make_solid_handle(testing::cube_with_void());
  const auto mesh = tessellate_body(body, 0.05);
  ASSERT_TRUE(mesh.has_value()) << mesh.error();
  const meshing::DisplayMesh& m = mesh.value();
  EXPECT_EQ(api::validate_display_mesh(m), std::nullopt);
  // Two cubes of six faces each: ids run on from 5 to 6 where the second shell begins.
  ASSERT_EQ(m.face_ids.size(), 12u);
  for (std::uint32_t k = 0; k < 12; ++k) {
    EXPECT_EQ(m.face_ids[k], k);
    // The second entry of a range counts indices, three to a triangle, so a meshed face has a
    // non-zero multiple of three.
    EXPECT_GT(m.face_ranges[k][1], 0u);
    EXPECT_EQ(m.face_ranges[k][1] % 3, 0u);
  }
  ASSERT_EQ(m.edge_ids.size(), 24u);  // twelve per shell
  for (std::uint32_t k = 0; k < 24; ++k) EXPECT_EQ(m.edge_ids[k], k);
  // Outward outer shell, inward void: the mesh encloses 10³ − 4³.
  const meshing::MeshMassProperties mass = meshing::mesh_mass_properties(std::span(&m, 1));
  // Volume is signed by winding: with the void's triangles turned outward the sum would be 1000 +
  // 64 = 1064.
  EXPECT_NEAR(mass.volume, 936.0, 1e-9);
  // Area has no sign, so the void's walls add to it: 6 × 10² outside and 6 × 4² inside.
  EXPECT_NEAR(mass.area, 600.0 + 96.0, 1e-9);
}

TEST(DisplayTessellation, UnmeshedFacesKeepAnEmptyRangeAndEdgesFollowTheWalk) {
  const Point3 pa{0, 0, 0}, pb{1, 0, 0}, pc{0, 1, 0};
  const topology::Vertex a(pa), b(pb), c(pc);
  using Polyline = topology::PolylineCurve;
  const topology::MeshedEdge ab(a, b, Polyline{{pa, pb}});
  // The middle point gives bc a length of its own, so its place among the edge ranges shows the
  // order of the walk.
  const topology::MeshedEdge bc(b, c, Polyline{{pb, Point3{0.5, 0.6, 0}, pc}});
  const topology::MeshedEdge ca(c, a, Polyline{{pc, pa}});
  topology::MeshedFace reversed = topology::MeshedFace::new_unchecked(
      {topology::MeshedWire{ab, bc, ca}},
      topology::Shared<topology::FaceMesh>(std::optional(testing::triangle_mesh())));
  reversed.invert();
  // Face 0 has no mesh, and this shell brings no edges: the three edge ranges expected below all
  // come from the second shell.
  meshing::MeshShell first = testing::fake_meshed_shell(2, {0});
  meshing::MeshShell second;
  second.faces.push_back(reversed);
  const std::vector<meshing::MeshShell> shells = {first, second};

  const meshing::DisplayMesh m = build_display_mesh(shells);
  using Range = std::array<std::uint32_t, 2>;
  // The empty range starts where the next face's begins, so starts never decrease.
  EXPECT_EQ(m.face_ranges, (std::vector<Range>{{0, 0}, {0, 3}, {3, 3}}));
  EXPECT_EQ(m.face_ids, (std::vector<std::uint32_t>{0, 1, 2}));
  // The second triangle's vertices follow the first's three and so start at 3.
  EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 4}));  // reversed winding
  // Walked backwards: ca, bc, ab; each polyline as stored.
  EXPECT_EQ(m.edge_ranges, (std::vector<Range>{{0, 2}, {2, 3}, {5, 2}}));
  EXPECT_EQ(m.edge_ids, (std::vector<std::uint32_t>{0, 1, 2}));
  // Edge ranges count points, not floats: bc starts at point 2, which is float 6. Corners are
  // repeated for each edge, giving seven points and 21 floats.
  EXPECT_EQ(m.edge_points, (std::vector<float>{0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.6f, 0, 0, 1, 0,
                                                0, 0, 0, 1, 0, 0}));
}

// A shell of many faces is appended block by block as it is meshed: the
// display mesh is the one of its shells meshed whole, before, after and
// between smaller shells.
TEST(DisplayTessellation, ShellsOfManyFacesGiveTheMeshOfTheWholeShell) {
  std::vector<topology::Face> faces = topology::testing::faceted_torus(128, 80).faces;
  for (std::size_t i = 0; i < faces.size(); i += 5) faces[i].invert();
  const topology::Shell torus{std::move(faces)};
  const topology::Shell cube = testing::inside_out(testing::cube_shell({9, -1, -1}, 2));
  const topology::Shell far = testing::cube_shell({40, 0, 0}, 3);
  const std::vector<std::vector<topology::Shell>> cases{
      {torus}, {torus, cube}, {cube, torus}, {far, torus, cube}};
  for (const std::vector<topology::Shell>& shells : cases) {
    SCOPED_TRACE(shells.size());
    const topology::Solid solid = testing::solid_of(shells);
    // The chord comes from the box around all shells, not each shell's own: the cube out at x = 40
    // lengthens the diagonal, and with it the clamp's limits, for the torus too.
    const double chord = display_chord_tolerance(0.05, shells_bounding_box(shells)->diagonal());
    std::vector<meshing::MeshShell> meshed;
    for (const topology::Shell& shell : shells)
      meshed.push_back(meshing::tessellate_shells_with_angle_limit(shell.faces, chord));
    const meshing::DisplayMesh display = tessellate_body(make_solid_handle(solid), 0.05).value();
    EXPECT_EQ(display, build_display_mesh(meshed));
    // The torus has 2 × 128 × 80 = 20480 faces and every further shell is a cube of six, so three
    // shells give 20492.
    EXPECT_EQ(display.face_ids.size(), 20480 + 6 * (shells.size() - 1));
  }
}

TEST(DisplayTessellation, RunsInTheFrameOfTheOperation) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->mesh.positions = {1, 2, 3};
  body->mesh.normals = {0, 0, 1};
  // A mesh-only body is answered from its mesh, even when cancelled.
  const CancelToken token = CancelToken::make();
  // The scope lasts to the end of the test, so all three calls below run under the cancelled
  // token.
  const CancelScope scope(token);
  token.cancel();
  EXPECT_EQ(tessellate_body(make_mesh_only_handle(body), 0.1).value(), body->mesh);
  const auto cancelled = tessellate_body(make_solid_handle(testing::cube_with_void()), 0.1);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), cancelled_error());
  // Still cancelled here, yet the error names the wrong kind of shape: admission is decided before
  // cancellation is reported.
  const auto face = tessellate_body(make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]), 0.1);
  ASSERT_FALSE(face.has_value());
  EXPECT_EQ(face.error().message, "expected a solid, got a face");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
