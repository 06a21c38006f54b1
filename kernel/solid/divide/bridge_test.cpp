/*
 * Checks the bridging on flat faces whose loops are built from straight edges: the limit on the
 * number of bridges, loops that need none, and a pair whose sides conflict. On these planes the
 * holes and their bridges can be worked out by hand.
 */
#include "kernel/solid/divide/bridge.hpp"

#include <gtest/gtest.h>

#include "kernel/solid/loops_store/testing/test_edges.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using topology::Vertex;

// The modulus closes the ring: for three vertices the last edge runs from v[2] to v[0].
// Neighbouring edges share the same Vertex, so their ids agree.
WorkingWire ring(const std::vector<Vertex>& v) {
  std::vector<WorkingEdge> edges;
  for (std::size_t k = 0; k < v.size(); ++k) edges.push_back(line(v[k], v[(k + 1) % v.size()]));
  return WorkingWire(std::move(edges));
}

// A strip [0, 3n + 2] × [0, 2] in z = 0 holding n bow ties: two clockwise
// triangles (holes) meeting at (3i, 1), i = 1 … n. Each tie needs one bridge.
FaceLoops<BooleanCurve> bow_ties(int n) {
  FaceLoops<BooleanCurve> loops{{ring({Vertex(Point3{0, 0, 0}), Vertex(Point3{3.0 * n + 2, 0, 0}),
                                       Vertex(Point3{3.0 * n + 2, 2, 0}), Vertex(Point3{0, 2, 0})}),
                                  FaceStatus::Unknown}};
  for (int i = 1; i <= n; ++i) {
    const double x = 3.0 * i;
    // One Vertex goes into both triangles, because touching is judged by id and not by equal
    // coordinates.
    const Vertex v(Point3{x, 1, 0});
    loops.push_back({ring({v, Vertex(Point3{x - 1, 0.5, 0}), Vertex(Point3{x - 1, 1.5, 0})}),
                     FaceStatus::And});
    loops.push_back({ring({v, Vertex(Point3{x + 1, 1.5, 0}), Vertex(Point3{x + 1, 0.5, 0})}),
                     FaceStatus::And});
  }
  return loops;
}

TEST(BridgeTouchingLoops, FifteenBridgesSucceedASixteenthFails) {
  const topology::Shared<geometry::Surface> plane(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  for (const int n : {1, 15, 16}) {
    PolylineCache cache;
    const auto out = bridge_touching_loops(plane, bow_ties(n), cache, parameter_line_curve, 1e-6);
    if (n == 16) {
      EXPECT_FALSE(out);
      continue;
    }
    ASSERT_TRUE(out) << n;
    // A bridge here swaps two loops for two, so the count stays at the strip plus 2n triangles, 31
    // for n = 15.
    EXPECT_EQ(out->size(), static_cast<std::size_t>(2 * n + 1)) << n;
    // The two loops made at a tie still meet at its vertex, but they share the bridge edge, so
    // shared_vertex reports none.
    for (std::size_t i = 0; i < out->size(); ++i)
      for (std::size_t j = i + 1; j < out->size(); ++j)
        EXPECT_FALSE(shared_vertex((*out)[i].wire, (*out)[j].wire)) << n << ": " << i << ", " << j;
  }
}

TEST(BridgeTouchingLoops, LoopsThatTouchNowhereComeBackUnchanged) {
  const topology::Shared<geometry::Surface> plane(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // The sides differ on purpose: with no common vertex they are never compared, so the call still
  // succeeds.
  FaceLoops<BooleanCurve> loops{
      {ring({Vertex(Point3{0, 0, 0}), Vertex(Point3{4, 0, 0}), Vertex(Point3{4, 4, 0})}), FaceStatus::Or},
      {ring({Vertex(Point3{2, 1, 0}), Vertex(Point3{3, 2, 0}), Vertex(Point3{3, 1, 0})}), FaceStatus::And}};
  const topology::EdgeId first = loops[0].wire.at(0).id();
  PolylineCache cache;
  const auto out = bridge_touching_loops(plane, loops, cache, parameter_line_curve, 1e-6);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].wire.at(0).id(), first);
}

TEST(BridgeTouchingLoops, OppositeSidesCannotBeJoined) {
  const topology::Shared<geometry::Surface> plane(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  FaceLoops<BooleanCurve> loops = bow_ties(1);
  // Index 2 is the right-hand triangle, after the strip and the left one. The pair is now And
  // against Or, while the same geometry with equal sides is bridged in the first test.
  loops[2].status = FaceStatus::Or;
  PolylineCache cache;
  EXPECT_FALSE(bridge_touching_loops(plane, loops, cache, parameter_line_curve, 1e-6));
}

}  // namespace
}  // namespace vantorel::kernel::solid
