#include "kernel/solid/classify/face_sets.hpp"

#include <gtest/gtest.h>

#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::Face;
using topology::Wire;
using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

using Components = FaceComponents<topology::Curve, topology::Surface>;

std::vector<std::size_t> front_indices(const Wire& w, const topology::testing::BuiltShell& s) {
  std::vector<std::size_t> out;
  for (const auto& e : w)
    for (std::size_t i = 0; i < s.vertices.size(); ++i)
      if (s.vertices[i].id() == e.front().id()) out.push_back(i);
  return out;
}

std::size_t count_components(const std::vector<Face>& faces) {
  Components c(faces);
  std::size_t n = 0;
  while (c.next_face_component()) ++n;
  return n;
}

TEST(FaceSetBoundaries, EmptyAndClosedListsHaveNoWire) {
  EXPECT_TRUE(face_set_boundaries(std::vector<Face>{}).empty());
  EXPECT_EQ(count_components({}), 0u);
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  EXPECT_TRUE(face_set_boundaries(cube.faces).empty());
}

TEST(FaceSetBoundaries, OneFaceGivesItsWireAsTheFaceWalksIt) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const std::vector<Face> forward{cube.faces[0]};
  const auto wires = face_set_boundaries(forward);
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(front_indices(wires[0], cube), (std::vector<std::size_t>{0, 2, 3, 1}));
  const std::vector<Face> reversed{cube.faces[0].inverse()};
  const auto back = face_set_boundaries(reversed);
  ASSERT_EQ(back.size(), 1u);
  // Walked last to first, each edge inverted: 0 → 1 → 3 → 2.
  EXPECT_EQ(front_indices(back[0], cube), (std::vector<std::size_t>{0, 1, 3, 2}));
}

TEST(FaceSetBoundaries, SharedEdgesDropOutAndTripleUsesStay) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  // Bottom and front share edge 0–1: six boundary edges in one wire.
  const std::vector<Face> two{cube.faces[0], cube.faces[2]};
  const auto wires = face_set_boundaries(two);
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(wires[0].size(), 6u);
  EXPECT_TRUE(wires[0].is_closed());
  // The same face three times: every edge is used an odd number of times.
  const std::vector<Face> three{cube.faces[0], cube.faces[0].inverse(), cube.faces[0]};
  const auto again = face_set_boundaries(three);
  std::size_t edges = 0;
  for (const auto& w : again) edges += w.size();
  EXPECT_EQ(edges, 4u);
}

// Each wire begins at the first walked edge, boundary or not, whose start
// vertex still starts a boundary edge; the chain then follows the boundary
// wherever it leads, so a later wire may begin part way through a face the
// walk has already entered. The block's hole sides meet only the hole
// wires of top and bottom, which lets one list join two hole wires.
TEST(FaceSetBoundaries, WiresBeginWhereTheWalkFirstMeetsAnUnusedStart) {
  const auto block = topology::testing::block_with_hole();
  struct Case {
    std::vector<std::size_t> list;  // block faces, in list order
    std::vector<std::size_t> first_vertex;  // of each wire, in order made
    std::vector<std::size_t> sizes;
  } cases[] = {
      // Top alone: its outer wire, then its hole wire.
      {{0}, {4, 12}, {4, 4}},
      // A hole side first: its first edge is shared with the bottom, but its
      // start vertex starts the bottom hole's next edge.
      {{6, 1, 0}, {9, 0, 4}, {8, 4, 4}},
      // The hole side last: the joined hole wires begin inside the bottom's
      // walk, after its outer wire was made.
      {{1, 0, 6}, {0, 8, 4}, {4, 8, 4}},
  };
  for (const Case& c : cases) {
    std::vector<Face> faces;
    for (std::size_t i : c.list) faces.push_back(block.faces[i]);
    const auto wires = face_set_boundaries(faces);
    std::vector<std::size_t> firsts, sizes;
    for (const Wire& w : wires) {
      EXPECT_TRUE(w.is_closed());
      firsts.push_back(front_indices(w, block).at(0));
      sizes.push_back(w.size());
    }
    EXPECT_EQ(firsts, c.first_vertex);
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(FaceComponents, ComeInOrderOfTheirFirstFaceDepthFirst) {
  const auto two = testing::two_unit_cubes();
  // Interleave: B's first face, then A's faces, then B's others.
  std::vector<Face> faces{two.faces[6]};
  for (int i = 0; i < 6; ++i) faces.push_back(two.faces[i]);
  for (int i = 7; i < 12; ++i) faces.push_back(two.faces[i]);
  Components c(faces);
  auto first = c.next_face_component();
  ASSERT_TRUE(first);
  EXPECT_EQ(c.last_start(), 0u);
  ASSERT_EQ(first->size(), 6u);
  EXPECT_EQ(first->front().surface_handle().address(), two.faces[6].surface_handle().address());
  auto second = c.next_face_component();
  ASSERT_TRUE(second);
  EXPECT_EQ(c.last_start(), 1u);
  EXPECT_EQ(second->size(), 6u);
  EXPECT_FALSE(c.next_face_component());
}

// The order within a component decides results downstream: depth first
// from the first face, neighbours of a face in the order its edges are
// first used by the list and, per edge, its users in list order. The
// expected orders pin that walk on a cube listed two ways.
TEST(FaceComponents, FacesOfOneComponentComeInTheirDepthFirstOrder) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  struct Case {
    std::vector<std::size_t> list;  // cube faces, in list order
    std::vector<std::size_t> expected;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5}, {0, 2, 4, 3, 5, 1}},
      {{5, 3, 1, 0, 2, 4}, {5, 2, 4, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Face> faces;
    for (std::size_t i : c.list) faces.push_back(cube.faces[i]);
    Components components(faces);
    const auto comp = components.next_face_component();
    ASSERT_TRUE(comp);
    std::vector<std::size_t> order;
    for (const Face& f : *comp)
      for (std::size_t i = 0; i < cube.faces.size(); ++i)
        if (f.surface_handle().same_as(cube.faces[i].surface_handle())) order.push_back(i);
    EXPECT_EQ(order, c.expected);
    EXPECT_FALSE(components.next_face_component());
  }
}

TEST(FaceComponents, OppositeFacesOnOneSurfaceAreTwoFacesAndEdgelessFacesJoinNone) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const std::vector<Face> pair{cube.faces[0], cube.faces[0].inverse()};
  Components c(pair);
  auto comp = c.next_face_component();
  ASSERT_TRUE(comp);
  EXPECT_EQ(comp->size(), 2u);
  const Face bare = Face::new_unchecked({}, cube.faces[1].surface_handle());
  EXPECT_EQ(count_components({bare}), 0u);
}

}  // namespace
}  // namespace vantorel::kernel::solid
