#include "kernel/healing/pass_through_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

using namespace testing;

// Edge 0 runs from (0, 0, 0) to (4, 0, 0) in face 0 = [0, 1, 2] (a triangle
// with apex (2, 3, 0)); vertices 3 … are extra points, open unless a test
// gives them twice-used edges.
CompressedShell strip(std::vector<Point3> extra) {
  CompressedShell s;
  s.vertices = {Point3(0, 0, 0), Point3(4, 0, 0), Point3(2, 3, 0)};
  s.vertices.insert(s.vertices.end(), extra.begin(), extra.end());
  s.edges.push_back({{0, 1}, line(s.vertices[0], s.vertices[1])});
  s.edges.push_back({{1, 2}, line(s.vertices[1], s.vertices[2])});
  s.edges.push_back({{2, 0}, line(s.vertices[2], s.vertices[0])});
  s.faces.push_back({{{{0, true}, {1, true}, {2, true}}}, true,
                     plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  return s;
}

std::vector<std::size_t> split_vertices(const CompressedShell& s) {
  // The back vertex of every piece of edge 0 but the last, in wire order.
  std::vector<std::size_t> out;
  for (const auto& u : s.faces[0].boundaries[0]) {
    const auto v = s.edges[u.index].vertices;
    out.push_back(u.orientation ? v.second : v.first);
  }
  return out;
}

TEST(PassThroughSplit, CutsAtOpenVerticesOnTheCurveOnlyOnceEach) {
  // 3 on the edge; 4 off it by more than tol; 5 within tol of the front
  // end; 6 at the place of 3 (one cut); 7 on the edge, further along.
  CompressedShell s = strip({Point3(1, 0, 0), Point3(2, 0.1, 0), Point3(0.005, 0, 0),
                             Point3(1, 0, 0), Point3(3, 0.001, 0)});
  split_pass_through_edges(s, 0.01);
  ASSERT_EQ(s.edges.size(), 5u);
  EXPECT_EQ(s.edges[0].vertices, (std::pair<std::size_t, std::size_t>{0, 3}));
  EXPECT_EQ(s.edges[3].vertices, (std::pair<std::size_t, std::size_t>{3, 7}));
  EXPECT_EQ(s.edges[4].vertices, (std::pair<std::size_t, std::size_t>{7, 1}));
  EXPECT_EQ(split_vertices(s), (std::vector<std::size_t>{3, 7, 1, 2, 0}));
  // The middle piece runs from the first cut to the second on the line.
  const auto [t0, t1] = s.edges[3].curve.parameter_range();
  EXPECT_LT(core::magnitude(s.edges[3].curve.evaluate(t0) - Point3(1, 0, 0)), 1e-12);
  EXPECT_LT(core::magnitude(s.edges[3].curve.evaluate(t1) - Point3(3, 0, 0)), 1e-12);
}

TEST(PassThroughSplit, ReversedUseGetsThePiecesBackwards) {
  CompressedShell s = strip({Point3(1, 0, 0), Point3(3, 0, 0)});
  s.faces.push_back({{{{0, false}, {2, false}, {1, false}}}, false, s.faces[0].surface});
  // Both faces use edge 0 now; its inner vertices are open (no edges).
  split_pass_through_edges(s, 0.01);
  const auto& w = s.faces[1].boundaries[0];
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0].index, 4u);
  EXPECT_EQ(w[1].index, 3u);
  EXPECT_EQ(w[2].index, 0u);
  EXPECT_FALSE(w[0].orientation || w[1].orientation || w[2].orientation);
}

TEST(PassThroughSplit, InteriorAndNeighbourVerticesNeverCut) {
  // Vertex 3 on edge 0 with two edges, each used twice: interior.
  CompressedShell s = strip({Point3(1, 0, 0), Point3(1, -1, 0), Point3(0, -1, 0)});
  s.edges.push_back({{3, 4}, line(s.vertices[3], s.vertices[4])});
  s.edges.push_back({{4, 5}, line(s.vertices[4], s.vertices[5])});
  s.edges.push_back({{5, 3}, line(s.vertices[5], s.vertices[3])});
  const Surface p = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  s.faces.push_back({{{{3, true}, {4, true}, {5, true}}}, true, p});
  s.faces.push_back({{{{5, false}, {4, false}, {3, false}}}, true, p});
  const std::size_t edges = s.edges.size();
  split_pass_through_edges(s, 0.01);
  EXPECT_EQ(s.edges.size(), edges);
  EXPECT_EQ(s.faces[0].boundaries[0].size(), 3u);
}

// Open vertices spread far and wide, a non-finite one among them: only those
// on the edge cut it, each once and in order along it, however the vertices
// are binned for the screen (a vertex on a bin's border, an edge across
// many bins).
TEST(PassThroughSplit, CutsAtEveryVertexOnTheEdgeAmongManySpreadOnes) {
  std::vector<Point3> extra;
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int k = 0; k < 400; ++k)
    extra.push_back(Point3(-50 + 100 * next(), 1 + 60 * next(), -50 + 100 * next()));
  extra.push_back(Point3(std::nan(""), 0, 0));
  const std::vector<double> on = {0.5, 1.25, 2, 2.5, 3.75};
  for (const double x : on) extra.push_back(Point3(x, 0, 0));
  CompressedShell s = strip(extra);
  split_pass_through_edges(s, 0.01);
  std::vector<std::size_t> expected;
  for (std::size_t k = 0; k < on.size(); ++k) expected.push_back(3 + 401 + k);
  expected.insert(expected.end(), {1, 2, 0});
  EXPECT_EQ(split_vertices(s), expected);
}

TEST(PassThroughSplit, DebugLinesNameTheEdgeCandidatesAndSplits) {
  CompressedShell s = strip({Point3(1, 0, 0)});
  // Scale into the "origin" box: mid point (0.25, 0.25, 0).
  for (Point3& p : s.vertices) p = Point3(p.x * 0.125, p.y * 0.125 + 0.25, p.z);
  for (std::size_t e = 0; e < 3; ++e)
    s.edges[e].curve = line(s.vertices[s.edges[e].vertices.first], s.vertices[s.edges[e].vertices.second]);
  ::setenv("MT_BOOL_DEBUG_PASS_THROUGH", "origin", 1);
  ::testing::internal::CaptureStderr();
  split_pass_through_edges(s, 0.001);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("MT_BOOL_DEBUG_PASS_THROUGH");
  EXPECT_NE(err.find("debug pass-through edge front=Point3 [0.0, 0.25, 0.0] back=Point3 [0.5, 0.25, "
                     "0.0] midpoint=Point3 [0.25, 0.25, 0.0] candidates=[(3, Point3 [0.125, 0.25, "
                     "0.0], 0.25, 0.0)]\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("debug pass-through candidate index=3 point=Point3 [0.125, 0.25, 0.0] t=0.25 "
                     "distance2=0 on_curve=true clear_of_ends=true\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("debug pass-through splits=[(0.25, 3)]\n"), std::string::npos) << err;
  // Upper case selects nothing.
  CompressedShell again = strip({Point3(1, 0, 0)});
  ::setenv("MT_BOOL_DEBUG_PASS_THROUGH", "ORIGIN", 1);
  ::testing::internal::CaptureStderr();
  split_pass_through_edges(again, 0.001);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::unsetenv("MT_BOOL_DEBUG_PASS_THROUGH");
}

}  // namespace
}  // namespace vantorel::kernel::healing
