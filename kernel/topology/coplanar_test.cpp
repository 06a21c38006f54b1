#include "kernel/topology/coplanar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantorel::kernel::topology {
namespace {

const PlaneLoop kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

PlaneLoop reversed(PlaneLoop loop) {
  std::reverse(loop.begin(), loop.end());
  return loop;
}

PlaneLoop square(double x0, double y0, double size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

TEST(PolygonSignedArea, IsPositiveCounterClockwiseAndZeroForTooFewPoints) {
  EXPECT_EQ(polygon_signed_area(kSquare), 1.0);
  EXPECT_EQ(polygon_signed_area(reversed(kSquare)), -1.0);
  EXPECT_EQ(polygon_signed_area(PlaneLoop{}), 0.0);
  EXPECT_EQ(polygon_signed_area(PlaneLoop{{3, 4}}), 0.0);
}

TEST(InteriorPoint, ProbesTheLongestEdgesInFactorOrder) {
  // First edge (0,0)–(1,0), factor 0.001: offset max(0.001, 4·0.01) along
  // the left normal (0, 1).
  const std::vector<PlaneLoop> ccw{kSquare};
  EXPECT_EQ(interior_point(ccw, 0.01), Point2(0.5, 0.04));
  // Clockwise: the left normal points out, the factor −0.001 comes first.
  const std::vector<PlaneLoop> cw{reversed(kSquare)};
  const std::optional<Point2> q = interior_point(cw, 0.01);
  ASSERT_TRUE(q);
  EXPECT_NEAR(q->x, 0.5, 1e-15);
  EXPECT_NEAR(q->y, 0.96, 1e-15);
  // Every offset (1.2) leaves the square; the point midway across it is
  // still 0.5 from every edge.
  EXPECT_EQ(interior_point(ccw, 0.3), Point2(0.5, 0.5));
  // Narrower than 2·tol: no point keeps tol from both sides.
  EXPECT_FALSE(interior_point(ccw, 0.6));
  // A patch wider than 2·tol both ways but narrower than every offset
  // (0.08): midway across from its longest edge.
  const std::optional<Point2> across =
      interior_point(std::vector<PlaneLoop>{{{0, 0}, {0.07, 0}, {0.07, 0.05}, {0, 0.05}}}, 0.02);
  ASSERT_TRUE(across);
  EXPECT_NEAR(across->x, 0.035, 1e-15);
  EXPECT_NEAR(across->y, 0.025, 1e-15);
  EXPECT_FALSE(interior_point(std::vector<PlaneLoop>{}, 0.01));
}

TEST(InteriorPoint, RejectsProbesInTheHoleOfARing) {
  // The outer square is given in unit steps, so the hole's 8-long edges are
  // probed first; with both loops counter-clockwise the first probe of the
  // hole's first edge points into the hole and the even-odd rule rejects it.
  PlaneLoop outer;
  for (int i = 0; i < 10; ++i) outer.push_back({double(i), 0});
  for (int i = 0; i < 10; ++i) outer.push_back({10, double(i)});
  for (int i = 10; i > 0; --i) outer.push_back({double(i), 10});
  for (int i = 10; i > 0; --i) outer.push_back({0, double(i)});
  const std::vector<PlaneLoop> ring{outer, square(1, 1, 8)};
  const std::optional<Point2> q = interior_point(ring, 0.1);
  ASSERT_TRUE(q);
  EXPECT_NEAR(q->x, 5.0, 1e-15);
  EXPECT_NEAR(q->y, 0.6, 1e-15);
  EXPECT_FALSE(point_near_loops(ring, *q, 0.1));
}

// `slivers` thin 10 × 0.035 strips (two long edges each, whose probes all
// miss at tol 0.02: narrower than 2·tol, no point of them keeps tol from
// both sides) and a 5 × 5 square far to the right, whose edges rank behind
// the strips' long edges.
std::vector<PlaneLoop> strips_and_square(int slivers) {
  std::vector<PlaneLoop> region;
  for (int k = 0; k < slivers; ++k)
    region.push_back({{0, 3.0 * k}, {10, 3.0 * k}, {10, 3.0 * k + 0.035}, {0, 3.0 * k + 0.035}});
  region.push_back(square(100, 0, 5));
  return region;
}

TEST(InteriorPoint, ProbesOnlyTheSixteenLongestEdges) {
  // Seven strips: 14 long edges, so the square's first edges are probed.
  const std::optional<Point2> q = interior_point(strips_and_square(7), 0.02);
  ASSERT_TRUE(q);
  EXPECT_GT(q->x, 100.0);
  // Eight strips: their 16 long edges use up the budget.
  EXPECT_FALSE(interior_point(strips_and_square(8), 0.02));
  // Edges shorter than tol are passed over.
  const std::vector<PlaneLoop> tiny{square(0, 0, 0.001)};
  EXPECT_FALSE(interior_point(tiny, 0.01));
}

TEST(PointNearLoops, IsStrictAndTreatsOnePointAsAZeroLengthEdge) {
  const std::vector<PlaneLoop> region{kSquare};
  EXPECT_TRUE(point_near_loops(region, {0.5, 0.25}, 0.26));
  EXPECT_FALSE(point_near_loops(region, {0.5, 0.25}, 0.25));  // exactly tol away
  const std::vector<PlaneLoop> dot{{{2, 2}}};
  EXPECT_TRUE(point_near_loops(dot, {2, 2.5}, 0.51));
  EXPECT_FALSE(point_near_loops(dot, {2, 2.5}, 0.5));
}

TEST(FindOrAddVertex, ReturnsTheFirstVertexInReachElseAppends) {
  std::vector<Vertex> pool;
  EXPECT_EQ(find_or_add_vertex(pool, Point3(0, 0, 0), 0.1), 0u);
  EXPECT_EQ(find_or_add_vertex(pool, Point3(0.15, 0, 0), 0.1), 1u);
  // Both within 0.2; the one added first wins although the second is nearer.
  EXPECT_EQ(find_or_add_vertex(pool, Point3(0.14, 0, 0), 0.2), 0u);
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool[1].point(), Point3(0.15, 0, 0));
  // A given vertex is appended itself, sharing its point.
  Vertex given(Point3(5, 5, 5));
  given.set_stable_id(42);
  EXPECT_EQ(find_or_add_vertex(pool, Point3(5, 5, 5), 0.1, &given), 2u);
  EXPECT_EQ(pool[2].id(), given.id());
  EXPECT_EQ(pool[2].stable_id(), 42u);
}

}  // namespace
}  // namespace vantorel::kernel::topology
