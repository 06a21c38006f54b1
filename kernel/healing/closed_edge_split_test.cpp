/*
 * Checks the rewriting of wires on a hand-made piece map, then the whole cut on a cylinder with
 * closed circles and on a cube without any. The expected values pin the numbering of new vertices
 * and edges as well as the geometry, since the wires refer to edges by index alone.
 */
#include "kernel/healing/closed_edge_split.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

using namespace testing;

// Turns the uses into plain pairs that can be compared and printed by the test macros.
std::vector<std::pair<std::size_t, bool>> uses(const std::vector<CompressedEdgeIndex>& wire) {
  std::vector<std::pair<std::size_t, bool>> out;
  for (const auto& u : wire) out.emplace_back(u.index, u.orientation);
  return out;
}

TEST(ExpandSplitEdges, ForwardUsesListPiecesInOrderReversedUsesBackwards) {
  // Edge 4 is its own first piece, as after a real cut, so the output holds index 4 again without
  // being expanded twice.
  const PieceMap pieces{{4, {4, 7, 8}}};
  const auto out = expand_split_edges({{1, true}, {4, true}, {4, false}, {2, false}}, pieces);
  EXPECT_EQ(uses(out), (std::vector<std::pair<std::size_t, bool>>{
                           {1, true}, {4, true}, {7, true}, {8, true}, {8, false}, {7, false},
                           {4, false}, {2, false}}));
}

TEST(SplitClosedEdges, CutsEachClosedEdgeAtItsMiddleInAscendingOrder) {
  CompressedShell s = cylinder_with_closed_circles(1.0, 2.0);
  // An edge between two entries at one position is not closed; an unused
  // closed edge is cut all the same.
  s.vertices.push_back(s.vertices[0]);
  // Vertex 2 has the position of vertex 0 but another index, so this edge must survive whole.
  s.edges.push_back({{0, 2}, line(s.vertices[0], s.vertices[2])});
  s.edges.push_back({{0, 0}, arc(1.0, 0, 0, 2 * std::numbers::pi)});
  split_closed_edges(s);
  // Three closed edges each add one vertex and one edge: 3 + 3 and 4 + 3.
  ASSERT_EQ(s.vertices.size(), 6u);
  ASSERT_EQ(s.edges.size(), 7u);
  // New vertices 3, 4, 5 and edges 4, 5, 6 follow closed edges 0, 1, 3.
  const std::pair<std::size_t, std::size_t> expected[] = {{0, 3}, {1, 4}, {0, 2}, {0, 5},
                                                         {3, 0}, {4, 1}, {5, 0}};
  for (std::size_t e = 0; e < 7; ++e) EXPECT_EQ(s.edges[e].vertices, expected[e]) << e;
  // Half way round the unit circle lies (−1, 0), at height 0 for the first circle and 2 for the
  // second.
  EXPECT_LT(core::magnitude(s.vertices[3] - Point3(-1, 0, 0)), 1e-12);
  EXPECT_LT(core::magnitude(s.vertices[4] - Point3(-1, 0, 2)), 1e-12);
  // Both halves meet the cut point.
  EXPECT_LT(core::magnitude(s.edges[4].curve.evaluate(s.edges[4].curve.parameter_range().first) -
                            s.vertices[3]),
            1e-12);
  // The reversed use of edge 0 lists its pieces 0 and 4 backwards, while face 2 uses the same edge
  // forwards.
  EXPECT_EQ(uses(s.faces[0].boundaries[0]),
            (std::vector<std::pair<std::size_t, bool>>{{4, false}, {0, false}}));
  EXPECT_EQ(uses(s.faces[2].boundaries[0]),
            (std::vector<std::pair<std::size_t, bool>>{{0, true}, {4, true}}));
  EXPECT_EQ(uses(s.faces[2].boundaries[1]),
            (std::vector<std::pair<std::size_t, bool>>{{5, false}, {1, false}}));
}

// With no closed edge the piece map stays empty and the wires are not rewritten.
TEST(SplitClosedEdges, ShellWithoutClosedEdgesIsUntouched) {
  CompressedShell s = cube();
  const auto before = s.faces[3].boundaries[0];
  split_closed_edges(s);
  EXPECT_EQ(s.edges.size(), 12u);
  EXPECT_EQ(s.vertices.size(), 8u);
  EXPECT_EQ(uses(s.faces[3].boundaries[0]), uses(before));
}

}  // namespace
}  // namespace vantorel::kernel::healing
