#include "kernel/fillet/shell/wire_scans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/testing/test_box.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::line_edge;
using testing::rational_line;
using testing::TestBox;

TEST(FindAdjacentEdges, NeighboursInFaceOrderTakenCyclically) {
  const TestBox box(2, 3, 1);
  const Face& top = box.faces[TestBox::kTop];  // 4 → 5 → 7 → 6
  const Face reversed = top.inverse();         // 4 → 6 → 7 → 5
  const Vertex p({0, 0, 0}), q({1, 0, 0});
  const Edge loop_edge(p, q, rational_line({0, 0, 0}, {1, 0, 0}));
  const Face one_edge = Face::new_unchecked({Wire{loop_edge}}, top.surface_handle());
  struct Case {
    std::string name;
    const Face& face;
    Edge edge, before, after;
  };
  const Case cases[] = {
      {"first edge", top, box.edge(4, 5), box.edge(6, 4), box.edge(5, 7)},
      {"last edge", top, box.edge(7, 6), box.edge(5, 7), box.edge(6, 4)},
      {"reversed face", reversed, box.edge(5, 4), box.edge(7, 5), box.edge(4, 6)},
      {"one-edge wire", one_edge, loop_edge, loop_edge, loop_edge},
  };
  for (const Case& c : cases) {
    const auto found = find_adjacent_edges(c.face, c.edge.id());
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->first.id(), c.before.id()) << c.name;
    EXPECT_EQ(found->first.orientation(), c.before.orientation()) << c.name;
    EXPECT_EQ(found->second.id(), c.after.id()) << c.name;
    EXPECT_EQ(found->second.orientation(), c.after.orientation()) << c.name;
  }
  EXPECT_FALSE(find_adjacent_edges(top, box.edge(0, 1).id()));
}

TEST(FindEdgeById, ReturnsTheEdgeAsTheFaceWalksItAndResumes) {
  const TestBox box(2, 3, 1);
  const Face reversed = box.faces[TestBox::kTop].inverse();
  WireWalk walk = reversed.boundary_iters().front();
  const auto found = find_edge_by_id(walk, box.edge(4, 5).id());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->front().id(), box.corners[5].id());
  EXPECT_FALSE(found->orientation());
  // The walk stopped at the last edge: nothing after it.
  EXPECT_FALSE(find_edge_by_id(walk, box.edge(7, 6).id()));
}

TEST(BoundaryChecks, SimpleAndDisjointWires) {
  const Vertex a({0, 0, 0}), b({1, 0, 0}), c({1, 1, 0}), d({0, 1, 0}), e({5, 5, 0});
  const Wire triangle{line_edge(a, b), line_edge(b, c), line_edge(c, a)};
  const Wire figure_eight{line_edge(a, b), line_edge(b, c), line_edge(c, a),
                          line_edge(a, d), line_edge(d, e), line_edge(e, a)};
  // Open in the middle: b → c, then d → a; the gap's ends b..c and d differ.
  const Wire gap{line_edge(a, b), line_edge(b, c), line_edge(d, a)};
  // Open in the middle and coming back to c: c is met as a back and a front.
  const Wire gap_back{line_edge(a, b), line_edge(b, c), line_edge(c, d), line_edge(e, c)};
  const Wire other{line_edge(c, d), line_edge(d, e), line_edge(e, c)};
  const Wire apart{line_edge(d, e), line_edge(e, Vertex({9, 9, 0})),
                   line_edge(Vertex({8, 0, 0}), d)};
  struct Case {
    std::string name;
    Wire wire;
    bool simple;
  };
  const Case cases[] = {{"triangle", triangle, true},
                        {"empty", Wire{}, true},
                        {"figure eight", figure_eight, false},
                        {"gap", gap, true},
                        {"gap back", gap_back, false}};
  for (const Case& c : cases) EXPECT_EQ(wire_is_simple(c.wire), c.simple) << c.name;
  EXPECT_TRUE(wires_are_disjoint(std::vector<Wire>{triangle}));
  EXPECT_FALSE(wires_are_disjoint(std::vector<Wire>{triangle, other}));  // c in both
  EXPECT_FALSE(wires_are_disjoint(std::vector<Wire>{gap, apart}));       // d in both
  EXPECT_TRUE(wires_are_disjoint(std::vector<Wire>{Wire{line_edge(a, b), line_edge(b, a)},
                                                   Wire{line_edge(c, d), line_edge(d, c)}}));
}

TEST(EdgeMeetsThirdFace, FirstFaceBeyondTheTwoAtTheVertex) {
  const TestBox box(2, 3, 1);
  EdgeFaceMap map = edge_face_map(box.faces);
  const auto scan = [&](std::size_t face, int corner) {
    WireWalk walk = box.faces[face].boundary_iters().front();
    return edge_meets_third_face(walk, map, box.corners[corner], TestBox::kTop, TestBox::kFront);
  };
  EXPECT_EQ(scan(TestBox::kTop, 5), TestBox::kRight);  // 4 → 5 lists only top, front
  EXPECT_EQ(scan(TestBox::kTop, 4), TestBox::kLeft);
  EXPECT_EQ(scan(TestBox::kTop, 7), TestBox::kRight);
  EXPECT_FALSE(scan(TestBox::kFront, 3));  // no edge of the front face meets corner 3
  // Without the entry of 5 → 7 only 4 → 5 meets corner 5 in the top face,
  // and its entry lists nothing beyond the two faces.
  map.erase(box.edge(5, 7).id());
  EXPECT_FALSE(scan(TestBox::kTop, 5));
}

TEST(EdgeOnCurve, FirstOutsideTheExcludedAndThenTheLongestLaterOnTies) {
  // Corners of the pieces at 0, 1, 2 and 4 along a curve of length 4 whose
  // 25 samples lie 1/6 apart: every piece end is a sample.
  const FilletCurve curve = rational_line({0, 0, 0}, {4, 0, 0});
  const Vertex v0({0, 0, 0}), v1({1, 0, 0}), v2({2, 0, 0}), v4({4, 0, 0}), off({2, 1, 0});
  const Edge short_piece = line_edge(v1, v2), first_long = line_edge(v0, v2),
             second_long = line_edge(v2, v4), off_curve = line_edge(v2, off);
  const Wire wire{short_piece, off_curve, first_long};
  const Wire later{second_long};
  const EdgeIdSet none, without_short{short_piece.id()};
  {
    WireWalk walk(wire, true);
    const auto first = find_edge_on_curve(walk, none, curve, 1e-12);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), short_piece.id());
    std::vector<WireWalk> rest{walk, WireWalk(later, true)};
    const Edge best = longest_edge_on_curve(*first, none, curve, 1e-12, rest);
    EXPECT_EQ(best.id(), second_long.id());  // as long as first_long, met later
  }
  {
    WireWalk walk(wire, false);  // reversed: first_long comes first, inverted
    const auto first = find_edge_on_curve(walk, without_short, curve, 1e-12);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), first_long.id());
    EXPECT_FALSE(first->orientation());
    // The excluded short piece is never taken, though it lies on the curve.
    std::vector<WireWalk> rest{walk};
    EXPECT_EQ(longest_edge_on_curve(*first, without_short, curve, 1e-12, rest).id(),
              first_long.id());
  }
  const Wire short_wire{short_piece};
  WireWalk only_short(short_wire, true);
  EXPECT_FALSE(find_edge_on_curve(only_short, without_short, curve, 1e-12));
}

TEST(CountSelectedEdgeEnds, EachSelectedEdgeCountsOnceAtBothEnds) {
  const TestBox box(2, 3, 1);
  const EdgeIdSet selected{box.edge(4, 5).id(), box.edge(5, 7).id()};
  EdgeIdSet seen;
  VertexUseCounts counts;
  for (const Face& face : box.faces)
    for (WireWalk walk : face.boundary_iters())
      count_selected_edge_ends(walk, selected, seen, counts);
  EXPECT_EQ(seen, selected);
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[box.corners[4].id()], 1u);
  EXPECT_EQ(counts[box.corners[5].id()], 2u);
  EXPECT_EQ(counts[box.corners[7].id()], 1u);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
