/*
 * Checks the plane search, the interpolation, the wire search and NurbsSurface::swap_axes on small
 * shapes whose answers can be worked out by hand. Expected parameters and knots are recomputed in
 * the tests from chord lengths instead of being read back from the result. The wire tests share
 * one square fixture and depend on the walk's position carrying over from one call to the next.
 */
#include "kernel/fillet/surfaces/fillet_utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/fillet/geometry/testing/test_fixtures.hpp"
#include "kernel/fillet/shell/testing/test_box.hpp"

namespace vantorel::kernel::fillet {
namespace {

using geometry::KnotVec;
using testing::quarter_circle;
using testing::rational_line;

// With n = (3, 0, 0), f(t) = 6t − 1.8. The start values are f(0.9) = 3.6 and f(0.901) = 3.606, so
// the first secant step gives 0.901 − 0.001 · 3.606/0.006 = 0.3. The y and z of o drop out because
// n has only an x part.
TEST(CurvePlaneCrossing, StraightLineConvergesInOneSecantStep) {
  const FilletCurve line = rational_line({0, 0, 0}, {2, 0, 0});  // x = 2t
  const PlaneCrossing crossing = curve_plane_crossing(line, {0.6, 5, 5}, {3, 0, 0}, 0.9, 1.0);
  EXPECT_TRUE(crossing.found);
  EXPECT_NEAR(crossing.t, 0.3, 1e-12);
  // Not clamped: a plane beyond the curve's end is still found.
  const PlaneCrossing beyond = curve_plane_crossing(line, {3, 0, 0}, {1, 0, 0}, 0.5, 1.0);
  EXPECT_TRUE(beyond.found);
  EXPECT_NEAR(beyond.t, 1.5, 1e-12);
}

// The plane x = y halves the quarter circle, so the crossing is expected at mid-parameter. f is
// not linear in t here, so several steps are needed; the distance is held to 1e-12 and the
// parameter only to 1e-9.
TEST(CurvePlaneCrossing, CurvedCrossingLandsOnThePlane) {
  const FilletCurve arc = quarter_circle();
  const PlaneCrossing crossing = curve_plane_crossing(arc, {0, 0, 0}, {1, -1, 0}, 0.2, 0.6);
  ASSERT_TRUE(crossing.found);
  const Point3 p = arc.evaluate(crossing.t);
  EXPECT_NEAR(p.x - p.y, 0.0, 1e-12);
  EXPECT_NEAR(crossing.t, 0.5, 1e-9);
}

// f is 1 along the whole line, so the first two values are equal and the secant is flat at once.
// The returned t is the second start value, 0 + 0.001 · 1.
TEST(CurvePlaneCrossing, ParallelPlaneFailsAtTheFirstStep) {
  const FilletCurve line = rational_line({0, 0, 1}, {2, 0, 1});
  const PlaneCrossing crossing = curve_plane_crossing(line, {0, 0, 0}, {0, 0, 1}, 0.0, 1.0);
  EXPECT_FALSE(crossing.found);
  EXPECT_DOUBLE_EQ(crossing.t, 0.001);
}

TEST(InterpolateThroughPoints, PassesThroughThePointsAtChordParameters) {
  struct Case {
    std::vector<Point3> points;
    std::size_t degree;
  };
  // One to five points, covering each degree from 0 to the cap of 3; the fifth point is the first
  // to need an interior knot.
  const Case cases[] = {
      {{{1, 2, 3}}, 0},
      {{{0, 0, 0}, {2, 1, 0}}, 1},
      {{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}, 2},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 3},
      {{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}, {6, 1, 2}}, 3},
  };
  for (const Case& c : cases) {
    // The point count differs in each case, so it is enough to name the one that failed.
    SCOPED_TRACE(c.points.size());
    const auto curve = interpolate_through_points(c.points);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->degree(), c.degree);
    EXPECT_EQ(curve->control_points().size(), c.points.size());
    double total = 0.0;
    for (std::size_t i = 1; i < c.points.size(); ++i)
      total += core::distance(c.points[i], c.points[i - 1]);
    // Rebuilds the chord parameters. For the single point, total stays 0 but is never divided by,
    // since only i = 0 is visited.
    double t = 0.0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      if (i > 0) t += core::distance(c.points[i], c.points[i - 1]) / total;
      EXPECT_LT(core::distance(curve->evaluate(t), c.points[i]), 1e-12) << i;
    }
    // Compared exactly: the weights are set to 1 and never pass through the solver.
    for (const Vector4& p : curve->control_points()) EXPECT_EQ(p.w, 1.0);
  }
}

// The three coordinates have the same right-hand sides against the same matrix, so each control
// point must come out with x = y = z.
TEST(InterpolateThroughPoints, CollinearPointsGiveControlPointsOnTheLine) {
  const auto curve = interpolate_through_points({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  ASSERT_TRUE(curve);
  for (const Vector4& p : curve->control_points()) {
    EXPECT_NEAR(p.x, p.y, 1e-12);
    EXPECT_NEAR(p.y, p.z, 1e-12);
  }
}

// The chords are 1, 2, √2 and 2, so t1 ≈ 0.156, t2 ≈ 0.468 and t3 ≈ 0.688, and the interior knot
// is their mean, about 0.437. The nine knots are 5 points + degree 3 + 1, which leaves index 4 as
// the only one between the two clamped ends.
TEST(InterpolateThroughPoints, FivePointsAverageThreeParametersIntoOneInteriorKnot) {
  const std::vector<Point3> points = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 1, 0}, {4, 3, 0}};
  const auto curve = interpolate_through_points(points);
  ASSERT_TRUE(curve);
  double total = 1 + 2 + std::sqrt(2.0) + 2;
  const double t1 = 1 / total, t2 = 3 / total, t3 = (3 + std::sqrt(2.0)) / total;
  const std::vector<double>& knots = curve->knot_vec().as_slice();
  ASSERT_EQ(knots.size(), 9u);
  EXPECT_NEAR(knots[4], (t1 + t2 + t3) / 3.0, 1e-15);
  EXPECT_EQ(std::vector<double>(knots.begin(), knots.begin() + 4), std::vector<double>(4, 0.0));
  EXPECT_EQ(std::vector<double>(knots.begin() + 5, knots.end()), std::vector<double>(4, 1.0));
}

TEST(InterpolateThroughPoints, NoCurveWithoutParameters) {
  EXPECT_FALSE(interpolate_through_points({}));
  // Three coincident points have total chord length 0, so no parameters can be formed.
  EXPECT_FALSE(interpolate_through_points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
  // A point repeated in a row gives two equal parameters: a singular system.
  EXPECT_FALSE(interpolate_through_points({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}}));
  // An infinite coordinate makes the total infinite, which is refused before any knot is built.
  EXPECT_FALSE(interpolate_through_points({{0, 0, 0}, {INFINITY, 0, 0}}));
}

TEST(SwapAxes, TransposesTheGridAndTwiceRestoresTheSurface) {
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 3; ++i) {
    std::vector<Vector4> row;
    // The pair (i, j) is stored in the point itself, so a control point that lands in the wrong
    // cell shows up in the comparison.
    for (int j = 0; j < 5; ++j) row.push_back({double(i), double(j), double(i * j), 1.0});
    rows.push_back(row);
  }
  const NurbsSurface original(KnotVec::bezier_knots(2), KnotVec::uniform_knot(2, 3), rows);
  NurbsSurface swapped = original;
  swapped.swap_axes();
  ASSERT_EQ(swapped.n_u(), 5u);
  ASSERT_EQ(swapped.n_v(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 5; ++j)
      EXPECT_EQ(swapped.control_point(j, i), original.control_point(i, j));
  EXPECT_EQ(swapped.u_knot_vec(), original.v_knot_vec());
  swapped.swap_axes();
  EXPECT_EQ(swapped, original);
}

// A square wire a → b → c → d → a, walked by an oriented and a reversed face.
struct SquareWire : ::testing::Test {
  // Neighbouring edges must share these vertex objects, because the search compares ids, not
  // positions. They are declared before the wire because members are initialised in declaration
  // order and the edges are built from them.
  Vertex a{{0, 0, 0}}, b{{1, 0, 0}}, c{{1, 1, 0}}, d{{0, 1, 0}};
  Wire wire{testing::line_edge(a, b), testing::line_edge(b, c), testing::line_edge(c, d),
            testing::line_edge(d, a)};
};

// Vertex a belongs to edges 0 and 3. The second call starts after edge 0 and passes over edges 1
// and 2; the third finds the walk used up.
TEST_F(SquareWire, ForwardWalkFindsTheEdgesAtAVertexInTurn) {
  WireWalk walk(wire, true);
  const auto first = find_wire_edge_at_vertex(walk, std::nullopt, a);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id(), wire.at(0).id());
  EXPECT_TRUE(first->orientation());
  // The walk goes on after the returned edge.
  const auto second = find_wire_edge_at_vertex(walk, std::nullopt, a);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id(), wire.at(3).id());
  EXPECT_FALSE(find_wire_edge_at_vertex(walk, std::nullopt, a));
}

// The backward walk gives edges 3, 2, 1, 0, each inverted. Edge 3 meets a but is skipped, 2 and 1
// do not touch it, and edge 0 comes out as b → a, so its front is b. It was the last edge, so the
// walk has nothing left.
TEST_F(SquareWire, SkippedEdgeIsNeverReturnedAndBackwardWalksInvert) {
  WireWalk walk(wire, false);
  const auto found = find_wire_edge_at_vertex(walk, wire.at(3).id(), a);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id(), wire.at(0).id());
  EXPECT_FALSE(found->orientation());
  EXPECT_EQ(found->front().id(), b.id());
  EXPECT_FALSE(walk.next());
  // A vertex of no edge: nothing, the walk at its end.
  WireWalk none(wire, true);
  EXPECT_FALSE(find_wire_edge_at_vertex(none, std::nullopt, Vertex({5, 5, 5})));
  EXPECT_FALSE(none.next());
}

}  // namespace
}  // namespace vantorel::kernel::fillet
