/*
 * Checks the selection queries on a box whose corners are numbered 0 to 7, with edges named by
 * their two corners. The wire tests pass one walk through several calls to show that it advances,
 * the radius test follows ids through both maps, and the side-face test edits the edge-to-face map
 * to make the search order visible.
 */
#include "kernel/fillet/selection/selection_queries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/testing/test_box.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::TestBox;

TEST(WireQueries, ContainsAndNextSelectedWalkInFaceOrder) {
  const TestBox box(2, 3, 1);
  const Face reversed = box.faces[TestBox::kTop].inverse();  // 4 → 6 → 7 → 5
  // Edge 0-1 is selected but does not bound the top face, so it must never come back.
  const EdgeIdSet selected{box.edge(4, 5).id(), box.edge(6, 7).id(), box.edge(0, 1).id()};
  WireWalk walk = reversed.boundary_iters().front();
  const auto first = next_selected_edge(selected, walk);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id(), box.edge(6, 7).id());
  EXPECT_EQ(first->front().id(), box.corners[6].id());  // as walked
  // The same walk goes on after edge 6-7, passes 7-5, which is not selected, and stops at 5-4.
  const auto second = next_selected_edge(selected, walk);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id(), box.edge(4, 5).id());
  EXPECT_EQ(second->front().id(), box.corners[5].id());
  EXPECT_FALSE(next_selected_edge(selected, walk));
  WireWalk none = reversed.boundary_iters().front();
  EXPECT_FALSE(next_selected_edge(EdgeIdSet{}, none));

  WireWalk contains = box.faces[TestBox::kTop].boundary_iters().front();
  EXPECT_TRUE(wire_contains_edge(box.edge(7, 6).id(), contains));
  // The earlier walk has already moved, so the negative case starts on a new one.
  WireWalk lacks = box.faces[TestBox::kTop].boundary_iters().front();
  EXPECT_FALSE(wire_contains_edge(box.edge(0, 1).id(), lacks));
}

TEST(ChainEdgeRadii, RadiiThroughTheSelectionOrEdgeNotFound) {
  const TestBox box(2, 3, 1);
  const Edge a = box.edge(4, 5), b = box.edge(5, 7), c = box.edge(7, 6), cut_piece = box.edge(0, 1);
  // The chain's first edge stands for the selected edge c (a piece of it).
  const std::unordered_map<EdgeId, EdgeId> selection_of{
      {cut_piece.id(), c.id()}, {a.id(), a.id()}, {b.id(), b.id()}};
  const std::unordered_map<EdgeId, std::size_t> position_of{{a.id(), 0}, {b.id(), 1}, {c.id(), 2}};
  const std::vector<double> radii{0.1, 0.2, 0.3};
  // The cut piece stands for c, which has position 2 and radius 0.3; a and b stand for themselves
  // and give 0.1 and 0.2. The result follows the chain, not the selection.
  const auto found =
      chain_edge_radii(std::vector{cut_piece, a, b}, selection_of, position_of, radii);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector{0.3, 0.1, 0.2}));
  // Edge c has a position but is no key of selection_of, so the first lookup fails even though a
  // was already resolved.
  const auto missing = chain_edge_radii(std::vector{a, c, b}, selection_of, position_of, radii);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Edge not found in shell.");
  // The piece leads to position 2, one past the end of a two-element radius list.
  const auto short_list =
      chain_edge_radii(std::vector{cut_piece}, selection_of, position_of, std::vector{0.1, 0.2});
  EXPECT_FALSE(short_list);
}

TEST(FindSideFace, FaceZeroFirstThenTheEntryOrder) {
  const TestBox box(2, 3, 1);
  EdgeFaceMap map = edge_face_map(box.faces);
  const std::size_t top = TestBox::kTop, front = TestBox::kFront;
  struct Case {
    std::string name;
    std::size_t face0, face1;
    int corner;
    std::optional<std::size_t> side;
  };
  // Corner 0 is not on the top face, so its row is answered only by the walk around the front
  // face.
  const Case cases[] = {
      {"front end of the top front edge", top, front, 4, TestBox::kLeft},
      {"back end", top, front, 5, TestBox::kRight},
      {"a corner of face 1 only", top, front, 0, TestBox::kBottom},
      {"face 1 out of the list", top, 99, 4, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_side_face(box.faces, c.face0, c.face1, box.corners[c.corner], map), c.side)
        << c.name;
  // With corner 4 leading to different faces through each face's boundary,
  // face 0's wins, and within an entry the face listed first.
  map[box.edge(6, 4).id()] = {top, TestBox::kBack, TestBox::kLeft};
  // Edge 4-0 bounds the front face but not the top, and 6-4 the top but not the front, so swapping
  // face0 and face1 changes the answer from back to bottom.
  map[box.edge(4, 0).id()] = {front, TestBox::kBottom};
  EXPECT_EQ(find_side_face(box.faces, top, front, box.corners[4], map), TestBox::kBack);
  EXPECT_EQ(find_side_face(box.faces, front, top, box.corners[4], map), TestBox::kBottom);
  // Only the two faces meet at a vertex of a two-face "shell".
  const std::vector<Face> pair{box.faces[top], box.faces[front]};
  // Edge 4-5 lists both faces and the other edges at corner 4 list one, so no entry offers a
  // third.
  EXPECT_FALSE(find_side_face(pair, 0, 1, box.corners[4], edge_face_map(pair)));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
