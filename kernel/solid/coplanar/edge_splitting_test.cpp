/*
 * Checks which points are kept when they are recorded for an edge, and how faces are rebuilt from
 * the recorded points. The first test drives record_split_point alone on one straight edge. The
 * others run a box through distinct_edges and split_edges_at_points, where the map's keys are
 * indices into that same edge list. Vertex and edge ids and surface handles tell shared objects
 * from new ones, which equal coordinates could not.
 */
#include "kernel/solid/coplanar/edge_splitting.hpp"

#include <gtest/gtest.h>

#include "kernel/solid/pipeline/testing/coplanar_test_fixtures.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Vertex;

constexpr double kTol = 1e-6;

// The curve's parameter runs from 0 at p to 1 at q, so it reads as the fraction of the way along
// the edge.
Edge line_edge(const Point3& p, const Point3& q) {
  return Edge(Vertex(p), Vertex(q), geometry::Curve(geometry::Line<Point3>{p, q}));
}

TEST(CoplanarEdgeSplitting, RecordingFiltersPointsByEndsCurveAndNeighbours) {
  const Edge edge = line_edge({0, 0, 0}, {10, 0, 0});
  struct Case {
    const char* what;
    Point3 p;
    bool kept;
  };
  // The cases share one map, so their order matters: (4 + kTol / 2, 0, 0) is refused only because
  // (4, 0, 0) was recorded before it. The last point lies 5e-7 off the line, within the tolerance
  // of 1e-6, and is kept.
  const Case cases[] = {
      {"inside, on the curve", {4, 0, 0}, true},
      {"within tol of the front vertex", {kTol / 2, 0, 0}, false},
      {"within tol of the back vertex", {10 - kTol / 2, 0, 0}, false},
      {"off the curve by more than tol", {5, 2 * kTol, 0}, false},
      {"past the curve's end", {12, 0, 0}, false},
      {"within tol of the first recorded point", {4 + kTol / 2, 0, 0}, false},
      {"a second place", {6, 0, kTol / 2}, true},
  };
  SplitPointMap map;
  std::size_t expected = 0;
  for (const Case& c : cases) {
    record_split_point(map, 7, edge, c.p, kTol);
    if (c.kept) ++expected;
    EXPECT_EQ(map[7].size(), expected) << c.what;
  }
  EXPECT_DOUBLE_EQ(map[7][0].t, 0.4);
  // The stored point is the curve's own point at the parameter.
  EXPECT_EQ(map[7][1].point, Point3(6, 0, 0));
}

TEST(CoplanarEdgeSplitting, SplitEdgeBecomesAChainInEveryFaceThatUsesIt) {
  const std::vector<Face> cube = testing::box({0, 0, 0}, {10, 10, 10});
  const std::vector<Edge> edges = distinct_edges(cube);
  // Edge 0 (bottom, corner 0 → corner 2 along y), two points recorded in
  // reverse order of their parameters.
  SplitPointMap map;
  const Point3 start = edges[0].vertices().first.point();
  const Point3 end = edges[0].vertices().second.point();
  // On this edge of length 10, p1 lies 7.5 from the start and p2 2.5, so the pieces must run 0 to
  // 2.5, 2.5 to 7.5 and 7.5 to 10.
  const Point3 p1 = start + (end - start) * 0.75, p2 = start + (end - start) * 0.25;
  record_split_point(map, 0, edges[0], p1, kTol);
  record_split_point(map, 0, edges[0], p2, kTol);
  const std::vector<Face> split = split_edges_at_points(cube, edges, map);
  ASSERT_EQ(split.size(), cube.size());
  // The first piece starts at the edge's own front vertex and the chain
  // passes the points by parameter.
  const auto& bottom = split[0].boundaries()[0];
  // Three of the square's four edges stay whole and the fourth becomes three pieces: 3 + 3 = 6.
  ASSERT_EQ(bottom.size(), 6u);
  EXPECT_EQ(bottom.at(0).front().id(), edges[0].vertices().first.id());
  EXPECT_EQ(bottom.at(0).back().point(), p2);
  EXPECT_EQ(bottom.at(1).back().point(), p1);
  EXPECT_EQ(bottom.at(2).back().id(), edges[0].vertices().second.id());
  // Every face is new, and the shell still closes up.
  for (std::size_t k = 0; k < cube.size(); ++k)
    EXPECT_FALSE(split[k].surface_handle().same_as(cube[k].surface_handle()));
  EXPECT_EQ(topology::shell_condition_of_faces(split), topology::ShellCondition::Closed);
}

TEST(CoplanarEdgeSplitting, WithoutPointsTheFacesComeBackSharingEverything) {
  const std::vector<Face> cube = testing::box({0, 0, 0}, {1, 1, 1});
  // Only an empty map takes this path; an entry that yields no cut still replaces its edge, as the
  // next test shows.
  const std::vector<Face> same = split_edges_at_points(cube, distinct_edges(cube), {});
  ASSERT_EQ(same.size(), cube.size());
  for (std::size_t k = 0; k < cube.size(); ++k)
    EXPECT_TRUE(same[k].surface_handle().same_as(cube[k].surface_handle()));
}

TEST(CoplanarEdgeSplitting, EdgeWhosePointsAreAllSkippedIsReplacedByOnePiece) {
  const std::vector<Face> cube = testing::box({0, 0, 0}, {1, 1, 1});
  const std::vector<Edge> edges = distinct_edges(cube);
  // A point at the curve's start has no parameter strictly inside it.
  const SplitPointMap map{{0, {{0.0, edges[0].vertices().first.point()}}}};
  const std::vector<Face> split = split_edges_at_points(cube, edges, map);
  const Edge& piece = split[0].boundaries()[0].at(0);
  // The piece is a new edge between the old vertices, so both faces that used the old edge must
  // take this same piece for the shell to stay closed.
  EXPECT_NE(piece.id(), edges[0].id());
  EXPECT_EQ(piece.vertices().first.id(), edges[0].vertices().first.id());
  EXPECT_EQ(piece.vertices().second.id(), edges[0].vertices().second.id());
  EXPECT_EQ(topology::shell_condition_of_faces(split), topology::ShellCondition::Closed);
}

}  // namespace
}  // namespace vantorel::kernel::solid
