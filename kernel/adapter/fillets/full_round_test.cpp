#include "kernel/adapter/fillets/full_round.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Edge;
using topology::Face;

// A 1 × 1 × 2 block cut at z = 1 into two halves joined only by a face of
// no width: its first loop is the lower half's rim, its second the upper
// half's, lying on it (moved by `lift` and grown by `grow`). With `extra`
// the upper rim has that many more vertices, evenly along its front side.
std::vector<Face> stacked_blocks(double lift = 0.0, double grow = 0.0, int extra = 0) {
  std::vector<Point3> p;
  const double sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (double z : {0.0, 1.0}) for (const auto& c : sq) p.emplace_back(c[0], c[1], z);  // 0..7
  for (const auto& c : sq)                                                               // 8..11
    p.emplace_back(c[0] + (c[0] - 0.5) * 2 * grow, c[1] + (c[1] - 0.5) * 2 * grow, 1.0 + lift);
  for (const auto& c : sq) p.emplace_back(c[0], c[1], 2.0);  // 12..15
  using Loop = std::vector<std::size_t>;
  Loop front_upper{8}, rim_upper{8, 11, 10, 9};
  for (int k = 1; k <= extra; ++k) {  // 16, 17, ...
    p.emplace_back(static_cast<double>(k) / (extra + 1), -grow, 1.0 + lift);
    front_upper.push_back(p.size() - 1);
  }
  for (int k = extra; k >= 1; --k) rim_upper.push_back(15 + k);
  for (std::size_t i : {9, 13, 12}) front_upper.push_back(i);
  return topology::testing::build_shell(
             p, {{{0, 3, 2, 1}},
                 {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}},
                 {{4, 5, 6, 7}, rim_upper},
                 {front_upper}, {{9, 10, 14, 13}}, {{10, 11, 15, 14}}, {{11, 8, 12, 15}},
                 {{12, 13, 14, 15}}})
      .faces;
}

std::size_t distinct_edges(const std::vector<Face>& faces) {
  std::set<std::uintptr_t> ids;
  for (const Face& f : faces)
    for (const auto& w : f.boundaries())
      for (const Edge& e : w) ids.insert(e.id().value());
  return ids.size();
}

TEST(ApplyFullRounds, AFaceOfNoWidthIsSewnAway) {
  const std::vector<Face> faces = stacked_blocks();
  ASSERT_EQ(topology::shell_condition_of_faces(faces), topology::ShellCondition::Closed);
  const std::vector<Face> sewn = apply_full_rounds(faces);
  ASSERT_EQ(sewn.size(), 10u);
  EXPECT_EQ(topology::shell_condition_of_faces(sewn), topology::ShellCondition::Closed);
  EXPECT_EQ(distinct_edges(sewn), 20u);
  // Faces that touched no replaced edge are the very same faces.
  EXPECT_EQ(sewn[0].surface_handle().address(), faces[0].surface_handle().address());
  EXPECT_NE(sewn[5].surface_handle().address(), faces[6].surface_handle().address());
  // The input is left as it was.
  EXPECT_EQ(faces.size(), 11u);
  EXPECT_EQ(faces[5].boundaries().size(), 2u);
}

TEST(ApplyFullRounds, VerticesTheFirstLoopLacksSplitItsEdge) {
  // Two extra vertices cut one straight edge twice: the second cut is made
  // on the remaining piece at the parameter that piece gives its point.
  for (int extra : {1, 2}) {
    const std::vector<Face> faces = stacked_blocks(0.0, 0.0, extra);
    ASSERT_EQ(topology::shell_condition_of_faces(faces), topology::ShellCondition::Closed);
    const std::vector<Face> sewn = apply_full_rounds(faces);
    ASSERT_EQ(sewn.size(), 10u) << extra;
    EXPECT_EQ(topology::shell_condition_of_faces(sewn), topology::ShellCondition::Closed);
    // The lower front face now runs through the split vertices.
    EXPECT_EQ(sewn[1].boundaries()[0].size(), 4u + extra) << extra;
  }
}

TEST(ApplyFullRounds, FacesThatAreNotFullRoundsStay) {
  struct Case {
    const char* name;
    std::vector<Face> faces;
  };
  const Case cases[] = {
      // A real ring face: the loops' boxes differ by the wall.
      {"wall thicker than the coincidence distance", stacked_blocks(0.0, 0.1)},
      // Within the coincidence distance everywhere but never within tol.
      {"loops that keep a gap", stacked_blocks(1e-4)},
  };
  for (const Case& c : cases) {
    const std::vector<Face> out = apply_full_rounds(c.faces);
    ASSERT_EQ(out.size(), c.faces.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i].surface_handle().address(), c.faces[i].surface_handle().address()) << c.name;
  }
  EXPECT_TRUE(apply_full_rounds(std::vector<Face>{}).empty());
}

TEST(NearestPointOnEdgeCurve, BeyondTheEndOfAnOpenCurve) {
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(2, 0, 0));
  const Edge e = line_edge(a, b);
  const EdgeProjection beyond = nearest_point_on_edge_curve(e.curve_handle(), Point3(5, 4, 0));
  EXPECT_EQ(beyond.parameter, 1.0);
  EXPECT_EQ(beyond.distance, 5.0);
  const EdgeProjection on = nearest_point_on_edge_curve(e.curve_handle(), Point3(0.5, 1, 0));
  EXPECT_NEAR(on.parameter, 0.25, 1e-12);
  EXPECT_NEAR(on.distance, 1.0, 1e-12);
}

TEST(FindEdgeChain, KeepsLookingPastAnEdgeAwayFromTheGuide) {
  const topology::Vertex s(Point3(0, 0, 0)), m(Point3(1, 0, 0)), e(Point3(2, 0, 0)), off(Point3(0, 5, 0));
  const Edge stray = line_edge(s, off), along1 = line_edge(s, m), along2 = line_edge(m, e), back = line_edge(off, s);
  const Edge guide = line_edge(s, e);
  const std::vector<Edge> sequence{stray, back, along1, along2};
  const auto chain = find_edge_chain(sequence, s, e, guide, 1e-3);
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->size(), 2u);
  EXPECT_EQ(chain->at(0).id(), along1.id());
  EXPECT_FALSE(find_edge_chain(sequence, s, off, guide, 1e-3));  // runs off the guide
}

}  // namespace
}  // namespace vantorel::kernel::adapter
