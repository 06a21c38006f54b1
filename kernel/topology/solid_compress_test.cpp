/*
 * Checks the compressed records against small solids whose numbering can be worked out by hand.
 * Most cases compress a cube or a cylinder and compare vertex order, edge uses, stable ids and
 * face flags with the expected tables. Others change the live geometry after compression, or
 * compress whole solids to see that shell order and the next id carry over. The way back to live
 * topology is not exercised here.
 */
#include "kernel/topology/solid_compress.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using testing::cube_loops;
using testing::cube_points;
using testing::unit_cube;

// Reduces one wire to (edge index, orientation) pairs, which compare and print directly. A wire
// number out of range throws through at() and fails the test.
std::vector<std::pair<std::size_t, bool>> uses(const CompressedFace& face, std::size_t wire = 0) {
  std::vector<std::pair<std::size_t, bool>> out;
  for (const CompressedEdgeIndex& u : face.boundaries.at(wire)) out.emplace_back(u.index, u.orientation);
  return out;
}

TEST(CompressShell, NumbersVerticesAndEdgesByFirstUseAndStoresSharedEdgesOnce) {
  const auto cube = unit_cube();
  const std::vector<Point3> p = cube_points({0, 0, 0}, 1);
  const CompressedShell c = compress_shell(cube.faces);

  // Bottom loop 0, 2, 3, 1 then top loop 4, 5, 7, 6 introduce the corners.
  const std::vector<Point3> expected{p[0], p[2], p[3], p[1], p[4], p[5], p[7], p[6]};
  EXPECT_EQ(c.vertices, expected);
  // Has to stop the test on failure, because the edge indices below address arrays of exactly 12
  // counters.
  ASSERT_EQ(c.edges.size(), 12u);
  using Uses = std::vector<std::pair<std::size_t, bool>>;
  // The loop 0, 2, 3, 1 meets four new edges: 0–2, 2–3, 3–1 and 1–0. Each is stored in the
  // direction first walked, so all flags are true.
  EXPECT_EQ(uses(c.faces[0]), (Uses{{0, true}, {1, true}, {2, true}, {3, true}}));
  EXPECT_EQ(uses(c.faces[1]), (Uses{{4, true}, {5, true}, {6, true}, {7, true}}));
  // Front 0, 1, 5, 4: 0–1 and 5–4 met before (backwards), 1–5 and 4–0 new.
  EXPECT_EQ(uses(c.faces[2]), (Uses{{3, false}, {8, true}, {4, false}, {9, true}}));

  // Every edge is used exactly twice, once each way, and its vertex indices
  // name the ends of its own curve.
  std::vector<int> forward(12, 0), backward(12, 0);
  for (const CompressedFace& f : c.faces)
    for (const CompressedEdgeIndex& u : f.boundaries.at(0)) ++(u.orientation ? forward : backward)[u.index];
  for (std::size_t e = 0; e < 12; ++e) {
    EXPECT_EQ(forward[e], 1) << e;
    EXPECT_EQ(backward[e], 1) << e;
    const auto& line = std::get<geometry::Line<Point3>>(c.edges[e].curve.kind);
    EXPECT_EQ(c.vertices.at(c.edges[e].vertices.first), line.p0) << e;
    EXPECT_EQ(c.vertices.at(c.edges[e].vertices.second), line.p1) << e;
  }
}

TEST(CompressShell, EqualGeometryOnSeparateHandlesStaysSeparate) {
  // Two cubes at the same place built independently: nothing is merged by
  // coordinates.
  auto a = unit_cube();
  const auto b = unit_cube();
  a.faces.insert(a.faces.end(), b.faces.begin(), b.faces.end());
  const CompressedShell c = compress_shell(a.faces);
  // Two cubes of 8 corners and 12 edges each. Merging by position would give 8 and 12 again.
  EXPECT_EQ(c.vertices.size(), 16u);
  EXPECT_EQ(c.edges.size(), 24u);
}

TEST(CompressShell, RecordOwnsDeepCopiesOfTheGeometry) {
  auto cyl = testing::closed_cylinder(1.0, 2.0);
  const CompressedShell c = compress_shell(cyl.faces);
  ASSERT_EQ(c.faces.size(), 4u);
  // Changing the live geometry afterwards leaves the record as it was.
  const Curve seam_before = cyl.seams[0].curve_handle().get();
  // The copied handle still refers to the cylinder's own curve, so the update below reaches the
  // live seam.
  Shared<Curve> seam = cyl.seams[0].curve_handle();
  seam.update([](Curve& curve) {
    curve = Curve(geometry::Line<Point3>{{9, 9, 9}, {8, 8, 8}});
    return 0;
  });
  Shared<Surface> side = cyl.faces[2].surface_handle();
  side.update([](Surface& s) {
    s = Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    return 0;
  });
  // The check on the overwritten point runs only for line edges, so without this flag the loop
  // would also pass on a record that had lost its seam.
  bool seam_found = false;
  for (const CompressedEdge& e : c.edges) {
    if (const auto* line = std::get_if<geometry::Line<Point3>>(&e.curve.kind)) {
      EXPECT_NE(line->p0, Point3(9, 9, 9));
      seam_found = seam_found || *line == std::get<geometry::Line<Point3>>(seam_before.kind);
    }
  }
  EXPECT_TRUE(seam_found);
  // The two side faces shared one surface handle: each has its own copy,
  // and neither follows the later change.
  EXPECT_TRUE(std::holds_alternative<geometry::RevolutedCurve>(c.faces[2].surface.kind));
  EXPECT_TRUE(std::holds_alternative<geometry::RevolutedCurve>(c.faces[3].surface.kind));
}

TEST(CompressShell, StableIdListsAppearTogetherOrNotAtAll) {
  EXPECT_FALSE(compress_shell(unit_cube().faces).face_stable_ids);
  const CompressedShell empty = compress_shell({});
  EXPECT_TRUE(empty.vertices.empty() && empty.edges.empty() && empty.faces.empty());
  EXPECT_FALSE(empty.vertex_stable_ids || empty.edge_stable_ids || empty.face_stable_ids);

  auto cube = unit_cube();
  // One id on one face is enough to bring out all three lists. Elements without an id are written
  // as 0, and the 5 lands at position 3, the place of its face.
  cube.faces[3].set_stable_id(5);
  const CompressedShell c = compress_shell(cube.faces);
  ASSERT_TRUE(c.vertex_stable_ids && c.edge_stable_ids && c.face_stable_ids);
  EXPECT_EQ(*c.vertex_stable_ids, std::vector<std::uint64_t>(8, 0));
  EXPECT_EQ(*c.edge_stable_ids, std::vector<std::uint64_t>(12, 0));
  EXPECT_EQ(*c.face_stable_ids, (std::vector<std::uint64_t>{0, 0, 0, 5, 0, 0}));
}

TEST(CompressShell, FaceFlagChangesOnlyTheFlag) {
  auto cube = unit_cube();
  const CompressedShell plain = compress_shell(cube.faces);
  cube.faces[2].invert();
  const CompressedShell flipped = compress_shell(cube.faces);
  EXPECT_TRUE(plain.faces[2].orientation);
  EXPECT_FALSE(flipped.faces[2].orientation);
  // The wires are recorded as the face stores them. Had they been recorded as the inverted face
  // walks them, the uses of face 2 would differ.
  for (std::size_t f = 0; f < 6; ++f) EXPECT_EQ(uses(plain.faces[f]), uses(flipped.faces[f])) << f;
  EXPECT_EQ(plain.vertices, flipped.vertices);
}

TEST(CompressSolid, KeepsShellOrderAndTheAllocatorUnchanged) {
  Solid none = Solid::new_unchecked({});
  // A value other than the default 1 shows that the allocator is really copied, even for a solid
  // with no shells.
  none.set_id_allocator(42);
  const CompressedSolid empty = compress_solid(none);
  EXPECT_TRUE(empty.boundaries.empty());
  ASSERT_TRUE(empty.id_allocator);
  EXPECT_EQ(empty.id_allocator->next, 42u);

  const auto small = testing::build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto large = testing::build_shell(cube_points({5, 0, 0}, 2), cube_loops());
  // The cube built last goes first, so the expected order can come only from the solid's shell
  // list.
  Solid two = Solid::new_unchecked({Shell{large.faces}, Shell{small.faces}});
  const CompressedSolid c = compress_solid(two);
  ASSERT_EQ(c.boundaries.size(), 2u);
  EXPECT_EQ(c.boundaries[0].vertices[0], Point3(5, 0, 0));
  EXPECT_EQ(c.boundaries[1].vertices[0], Point3(0, 0, 0));
  // Each shell is numbered on its own, from zero.
  EXPECT_EQ(uses(c.boundaries[1].faces[0]), uses(c.boundaries[0].faces[0]));
  EXPECT_EQ(two.id_allocator(), 1u);
  EXPECT_EQ(c.id_allocator->next, 1u);
}

}  // namespace
}  // namespace vantorel::kernel::topology
