#include "kernel/adapter/queries/edge_face_incidence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;
using testing::inside_out;
using topology::Shell;

// Every entry of `edges` runs its curve's way and is found under its own id.
void expect_consistent(const EdgeFaceIncidence& t) {
  ASSERT_EQ(t.face_locations.size(), t.faces.size());
  ASSERT_EQ(t.edge_faces.size(), t.edges.size());
  for (const auto& [id, j] : t.edge_index) {
    ASSERT_LT(j, t.edges.size());
    EXPECT_EQ(t.edges[j].id(), id);
  }
  for (const topology::Edge& e : t.edges) EXPECT_TRUE(e.orientation());
  for (const auto& faces : t.edge_faces)
    for (std::uint32_t f : faces) EXPECT_LT(f, t.faces.size());
}

TEST(EdgeFaceIncidence, EmptySolidGivesEmptyTables) {
  const EdgeFaceIncidence t = edge_face_incidence({});
  EXPECT_TRUE(t.faces.empty() && t.face_locations.empty() && t.edges.empty() &&
              t.edge_faces.empty() && t.edge_index.empty());
}

// Outward and turned inside out: the same 12 edges by identity, each
// between two different faces, and each face has four neighbours.
TEST(EdgeFaceIncidence, CubeEdgesEachBetweenTwoFaces) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    Shell cube = cube_shell({0, 0, 0}, 1);
    if (turned) cube = inside_out(cube);
    const std::vector<Shell> shells{cube};
    const EdgeFaceIncidence t = edge_face_incidence(shells);
    expect_consistent(t);
    ASSERT_EQ(t.faces.size(), 6u);
    ASSERT_EQ(t.edges.size(), 12u);
    EXPECT_EQ(t.edge_index.size(), 12u);
    for (const auto& faces : t.edge_faces) {
      ASSERT_EQ(faces.size(), 2u);
      EXPECT_LT(faces[0], faces[1]);
    }
    for (std::uint32_t f = 0; f < 6; ++f) {
      EXPECT_EQ(t.face_locations[f], std::make_pair(std::uint64_t{0}, std::uint64_t{f}));
      const std::vector<std::uint32_t> n = t.neighbours(f);
      const std::set<std::uint32_t> distinct(n.begin(), n.end());
      EXPECT_EQ(n.size(), 4u);
      EXPECT_EQ(distinct.size(), 4u);
      EXPECT_FALSE(distinct.contains(f));
    }
    // Bottom (0) and top (1) are opposite: never neighbours.
    const std::vector<std::uint32_t> n0 = t.neighbours(0);
    EXPECT_EQ(std::count(n0.begin(), n0.end(), 1u), 0);
  }
}

// One face of a cube alone: its border edges have a single face.
TEST(EdgeFaceIncidence, OpenSheetBorderListsOneFace) {
  const std::vector<Shell> shells{Shell{{cube_shell({0, 0, 0}, 1).faces[2]}}};
  const EdgeFaceIncidence t = edge_face_incidence(shells);
  expect_consistent(t);
  ASSERT_EQ(t.edges.size(), 4u);
  for (const auto& faces : t.edge_faces) EXPECT_EQ(faces, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(t.neighbours(0).empty());
  EXPECT_TRUE(t.neighbours(7).empty());
}

// The cylinder's two side halves meet along both seams; each arc joins a cap
// and a side.
TEST(EdgeFaceIncidence, CylinderSeamsJoinTheSideHalves) {
  const auto c = topology::testing::closed_cylinder(1.0, 2.0);
  const std::vector<Shell> shells{Shell{c.faces}};
  const EdgeFaceIncidence t = edge_face_incidence(shells);
  expect_consistent(t);
  ASSERT_EQ(t.edges.size(), 6u);
  for (const topology::Edge& seam : c.seams)
    EXPECT_EQ(t.edge_faces[*t.index_of(seam)], (std::vector<std::uint32_t>{2, 3}));
  for (std::size_t j = 0; j < t.edges.size(); ++j) {
    if (t.edges[j].id() == c.seams[0].id() || t.edges[j].id() == c.seams[1].id()) continue;
    ASSERT_EQ(t.edge_faces[j].size(), 2u);
    EXPECT_LT(t.edge_faces[j][0], 2u);   // a cap
    EXPECT_GE(t.edge_faces[j][1], 2u);   // a side half
  }
}

// The same shell twice: every edge is listed once per shell, and the lookup
// goes to the later entry, which collects the faces of both shells.
TEST(EdgeFaceIncidence, EdgeInTwoShellsIndexesTheLaterEntry) {
  const Shell cube = cube_shell({0, 0, 0}, 1);
  const std::vector<Shell> shells{cube, cube};
  const EdgeFaceIncidence t = edge_face_incidence(shells);
  expect_consistent(t);
  ASSERT_EQ(t.faces.size(), 12u);
  ASSERT_EQ(t.edges.size(), 24u);
  EXPECT_EQ(t.face_locations[7], std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
  for (std::size_t j = 0; j < 12; ++j) {
    EXPECT_EQ(t.edges[j].id(), t.edges[j + 12].id());
    EXPECT_EQ(*t.index_of(t.edges[j]), j + 12);
    EXPECT_TRUE(t.edge_faces[j].empty());
    ASSERT_EQ(t.edge_faces[j + 12].size(), 4u);
    EXPECT_EQ(t.edge_faces[j + 12][2], t.edge_faces[j + 12][0] + 6);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
