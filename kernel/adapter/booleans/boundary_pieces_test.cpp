/*
 * Cuts straight edges and half circles, whose cut points can be worked out by hand, into pieces,
 * and pairs the pieces of two boundaries. Vertices are compared by id where neighbouring pieces
 * must share them, and by position where the curve must agree with them, since a piece can hold
 * the right vertices and still carry the wrong stretch of curve. For that second check runs
 * samples the curves and near compares the points. The tests share only these helpers and the edge
 * builder, so they can run in any order.
 */
#include "kernel/adapter/booleans/boundary_pieces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Edge;
using topology::Vertex;

// The line takes its two points from the vertices in the same order, so parameter 0 lies at a and
// 1 at b.
Edge straight_edge(const Vertex& a, const Vertex& b) {
  return Edge(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
}

bool near(const Point3& a, const Point3& b, double tol = 1e-9) {
  return core::distance(a, b) <= tol;
}

// The end points of every piece, as it runs.
std::vector<std::pair<Point3, Point3>> runs(const std::vector<Edge>& pieces) {
  std::vector<std::pair<Point3, Point3>> ends;
  for (const Edge& e : pieces) {
    // One division gives two samples, the start and the end of the curve as the edge walks it,
    // independent of the vertices stored in the edge.
    const std::vector<Point3> s = sample_edge_points(e, 1);
    ends.emplace_back(s.front(), s.back());
  }
  return ends;
}

TEST(SplitEdgeAt, PiecesRunFromTheFrontToTheCutAndOnToTheBackEitherWay) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(2, 0, 0));
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    Edge edge = straight_edge(a, b);
    if (!forward) edge.invert();
    const Vertex cut(Point3(0.5, 0, 0));
    // 0.25 is 0.5 / 2 along the line from a to b. It is passed unchanged for the inverted edge,
    // whose front is b: the parameter belongs to the curve, not to the direction of the walk.
    const auto halves = split_edge_at(edge, cut, 7, 0.25);
    ASSERT_TRUE(halves.has_value());
    const auto& [first, second] = *halves;
    EXPECT_EQ(first.front().id(), edge.front().id());
    // Both pieces must hold the cut vertex itself; two vertices at equal positions would leave the
    // boundary open here.
    EXPECT_EQ(first.back().id(), cut.id());
    EXPECT_EQ(second.front().id(), cut.id());
    EXPECT_EQ(second.back().id(), edge.back().id());
    // The 7 given to the split ends up as the stable id of the cut vertex, while the pieces
    // themselves carry 0.
    EXPECT_EQ(first.back().stable_id(), 7u);
    EXPECT_EQ(first.orientation(), forward);
    EXPECT_EQ(second.orientation(), forward);
    EXPECT_EQ(first.stable_id(), 0u);
    // The curves follow the vertices: each piece runs between its own ends.
    const auto ends = runs({first, second});
    EXPECT_TRUE(near(ends[0].first, edge.front().point()));
    EXPECT_TRUE(near(ends[0].second, cut.point()));
    EXPECT_TRUE(near(ends[1].first, cut.point()));
    EXPECT_TRUE(near(ends[1].second, edge.back().point()));
    // A piece needs a curve of its own, because the original handle still covers the whole edge.
    EXPECT_FALSE(first.curve_handle().same_as(edge.curve_handle()));
  }
}

TEST(SplitEdgeAt, RefusesCutsAtTheEndsAndVerticesOffTheCurve) {
  const Edge edge = straight_edge(Vertex(Point3(0, 0, 0)), Vertex(Point3(2, 0, 0)));
  struct Case {
    double t;
    Point3 vertex;
  };
  // In the first two cases the vertex agrees with t (0.5e-6 of the length 2 is 1e-6), so only the
  // nearness to an end can refuse them. In the third t is mid-edge, so only the offset can.
  const Case cases[] = {
      {0.5e-6, Point3(1e-6, 0, 0)},            // within 1e-6 of the start
      {1.0 - 0.5e-6, Point3(2 - 1e-6, 0, 0)},  // within 1e-6 of the end
      {0.5, Point3(1, 2e-6, 0)},               // 2e-6 off the curve in y
  };
  for (const Case& c : cases)
    EXPECT_FALSE(split_edge_at(edge, Vertex(c.vertex), 0, c.t).has_value()) << c.t;
}

TEST(SplitEdgeAtPoints, TwoCutsGiveThreePiecesFrontToBackForLinesAndArcs) {
  // Puts (±0.5, s) on the unit circle: 0.25 + 0.75 = 1.
  const double s = std::sqrt(3.0) / 2;
  const Vertex a(Point3(1, 0, 0)), b(Point3(-1, 0, 0));
  const Edge line = straight_edge(a, b);
  const Edge arc(a, b, topology::testing::half_circle(1, 0, 0));
  struct Case {
    Edge edge;
    std::vector<Point3> cuts;  // where the pieces should end, from the front
  };
  const Case cases[] = {
      {line, {Point3(0.5, 0, 0), Point3(-0.5, 0, 0)}},
      {line.inverse(), {Point3(-0.5, 0, 0), Point3(0.5, 0, 0)}},
      {arc, {Point3(0.5, s, 0), Point3(-0.5, s, 0)}},
      {arc.inverse(), {Point3(-0.5, s, 0), Point3(0.5, s, 0)}},
  };
  // The two points 5e-6 from the ends lie within this tolerance and must count as the ends, not as
  // cuts. The point (0, 5, 0) is 5 from the line and 4 from the arc, so it must be ignored.
  const double tol = 1e-5;
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Given back to front, with a point near (not at) an end and one far off.
    const std::vector<Point3> points{c.cuts[1], Point3(1 - 5e-6, 0, 0), c.cuts[0], Point3(0, 5, 0),
                                     Point3(-1 + 5e-6, 0, 0)};
    const std::optional<std::vector<Edge>> pieces = split_edge_at_points(c.edge, points, tol);
    ASSERT_TRUE(pieces.has_value());
    ASSERT_EQ(pieces->size(), 3u);
    const std::vector<Point3> stops{c.edge.front().point(), c.cuts[0], c.cuts[1],
                                    c.edge.back().point()};
    const auto ends = runs(*pieces);
    for (std::size_t k = 0; k < 3; ++k) {
      // 1e-7 is tight enough that a piece stopping at one of the points 5e-6 from an end would
      // fail.
      EXPECT_TRUE(near(ends[k].first, stops[k], 1e-7)) << k;
      EXPECT_TRUE(near(ends[k].second, stops[k + 1], 1e-7)) << k;
      EXPECT_TRUE(near((*pieces)[k].front().point(), stops[k], 1e-7)) << k;
      if (k + 1 < 3) {
        EXPECT_EQ((*pieces)[k].back().id(), (*pieces)[k + 1].front().id());
      }
    }
    EXPECT_EQ(pieces->front().front().id(), c.edge.front().id());
    EXPECT_EQ(pieces->back().back().id(), c.edge.back().id());
    // The middle piece keeps to the curve: its midpoint is on the circle or line.
    const Point3 mid = sample_edge_points((*pieces)[1], 2)[1];
    // The ends alone would not show a lost arc: a chord between the two cuts has its midpoint at
    // (0, s, 0), only 0.866 from the centre instead of 1.
    if (std::holds_alternative<geometry::Line<Point3>>(c.edge.curve().kind)) {
      EXPECT_NEAR(mid.y, 0.0, 1e-9);
    } else {
      EXPECT_NEAR(core::distance(mid, Point3(0, 0, 0)), 1.0, 1e-9);
    }
  }
}

TEST(SplitEdgeAtPoints, AnEdgeWithoutCutsIsItsOnlyPiece) {
  const Edge edge = straight_edge(Vertex(Point3(0, 0, 0)), Vertex(Point3(1, 0, 0)));
  // The first point is the front vertex and the second is 1 away from the line, so neither cuts.
  const std::vector<Point3> points{Point3(0, 0, 0), Point3(0.5, 1, 0)};
  const auto pieces = split_edge_at_points(edge, points, 1e-5);
  ASSERT_TRUE(pieces.has_value());
  ASSERT_EQ(pieces->size(), 1u);
  // With nothing to cut, the edge comes back as itself with both ids kept.
  EXPECT_EQ(pieces->front().id(), edge.id());
  EXPECT_EQ(pieces->front().stable_id(), edge.stable_id());
}

TEST(MatchPieces, PairsByEndsAndShape) {
  const Vertex p(Point3(0, 0, 0)), q(Point3(1, 0, 0)), r(Point3(1, 1, 0));
  // A triangle and its neighbour's walk of it: same division, opposite way.
  const std::vector<Edge> a{straight_edge(p, q), straight_edge(q, r), straight_edge(r, p)};
  // New vertices at the same points have other ids, so the pairing has to go by position.
  const Vertex p2(p.point()), q2(q.point()), r2(r.point());
  const std::vector<Edge> b{straight_edge(p2, r2), straight_edge(r2, q2), straight_edge(q2, p2)};
  // Entry i names the partner of a[i] by its index in b, and the flag says whether both run the
  // same way. Here a[0] runs p to q and b[2] runs q to p, which gives {2, false}.
  EXPECT_EQ(match_pieces(a, b, 1e-5),
            (std::vector<PiecePartner>{{2, false}, {1, false}, {0, false}}));
  // One piece more on one side.
  EXPECT_FALSE(match_pieces(std::span(a), std::span(b).first(2), 1e-5).has_value());

  // The two halves of a circle share both ends: the shape decides.
  const Vertex b0(Point3(1, 0, 0)), b1(Point3(-1, 0, 0));
  const std::vector<Edge> halves{
      Edge(b0, b1, topology::testing::half_circle(1, 0, 0)),
      Edge(b1, b0, topology::testing::half_circle(1, 0, std::numbers::pi))};
  // Inverted, halves[1] runs from b0 to b1 just like halves[0]. Ends alone would pair index 0 with
  // index 0, and only the bulge to the other side rules that out.
  const std::vector<Edge> other{halves[1].inverse(), halves[0].inverse()};
  EXPECT_EQ(match_pieces(halves, other, 1e-5), (std::vector<PiecePartner>{{1, false}, {0, false}}));
  const std::vector<Edge> same_way{halves[1], halves[0]};
  EXPECT_EQ(match_pieces(halves, same_way, 1e-5),
            (std::vector<PiecePartner>{{1, true}, {0, true}}));
  // A chord between the same ends fits neither half.
  const std::vector<Edge> chord{straight_edge(b1, b0), halves[0]};
  // halves[0] finds itself at index 1, but halves[1] is left with the chord, whose midpoint is 1
  // away from the arc's. One piece without a partner refuses the whole match.
  EXPECT_FALSE(match_pieces(halves, chord, 1e-5).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
