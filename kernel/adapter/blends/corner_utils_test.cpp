/*
 * Checks the corner helpers one at a time on hand-made vertices, edges and a unit cube. Identity
 * is tested through ids and orientation flags, positions through exact coordinates.
 */
#include "kernel/adapter/blends/corner_utils.hpp"

#include <gtest/gtest.h>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

// The two gaps lie just inside and just outside the limit of 10 tolerances: 9.9 reuses the first
// vertex, 10.1 adds a second.
TEST(PooledVertex, SharesPointsWithinTenTolerances) {
  const double tol = 1e-7;
  struct Row {
    double gap;
    std::size_t pooled;
  } rows[] = {{9.9 * tol, 1}, {10.1 * tol, 2}};
  for (const Row& row : rows) {
    std::vector<Vertex> pool;
    const Vertex first = pooled_vertex(pool, tol, Point3(1, 2, 3));
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool[0].id(), first.id());
    const Vertex second = pooled_vertex(pool, tol, Point3(1 + row.gap, 2, 3));
    EXPECT_EQ(pool.size(), row.pooled);
    EXPECT_EQ(second.id() == first.id(), row.pooled == 1);
    EXPECT_EQ(pool.back().id(), second.id());
  }
}

TEST(FindEdgeByCurve, ReturnsTheEdgeAsTheFaceRunsIt) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const Face& bottom = cube.faces[0];
  const Edge stored = bottom.boundaries()[0].at(1);
  // The same curve handle under the other flag is found as the face runs it.
  for (const Edge& asked : {stored, stored.inverse()}) {
    auto found = find_edge_by_curve(bottom, asked);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->orientation(), stored.orientation());
    auto reversed = find_edge_by_curve(bottom.inverse(), asked);
    ASSERT_TRUE(reversed);
    // Inverting the face turns its boundary, so the same edge comes back with the other flag,
    // whichever way it was asked for.
    EXPECT_EQ(reversed->orientation(), !stored.orientation());
  }
  // Equal geometry is not the same edge.
  const Edge copy(stored.vertices().first, stored.vertices().second, stored.curve());
  // The copy has the same vertices and curve geometry but is an edge of its own, so the search
  // must not find it.
  EXPECT_FALSE(find_edge_by_curve(bottom, copy));
}

TEST(ReversedEdgeRun, LastToFirstEachInverted) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0)), c(Point3(1, 1, 0));
  const std::vector<Edge> run{line_edge(a, b), line_edge(b, c)};
  const std::vector<Edge> r = reversed_edge_run(run);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].id(), run[1].id());
  EXPECT_EQ(r[0].front().id(), c.id());
  EXPECT_EQ(r[1].back().id(), a.id());
  EXPECT_FALSE(r[1].orientation());
  // A run of one edge is still inverted: a–b now starts at b.
  EXPECT_EQ(reversed_edge_run(std::span<const Edge>(run).first(1))[0].front().id(), b.id());
  EXPECT_TRUE(reversed_edge_run(std::span<const Edge>()).empty());
}

TEST(RailPlanePoint, BlendedRailsAndTheEdgeLineCutByTheSetbackPlane) {
  // Edge 0 runs along +x from C = (1, 1, 1) and is blended between faces 4
  // (contact (1, 1.5, 1)) and 7 (contact (1, 1, 0.5)), running along x;
  // edge 1 runs along +y, not blended.
  const Vertex c(Point3(1, 1, 1)), x(Point3(3, 1, 1));
  const std::vector<EdgeBlend> blends{EdgeBlend{c, x, 4, 7, Point3(1, 1.5, 1), Point3(1, 1, 0.5),
                                                Vector3(1, 0, 0), 1.0, Point3(1, 1.5, 0.5),
                                                Vector3(0, 0, 1), Vector3(0, 1, 0),
                                                1.5707963267948966, line_edge(c, x)}};
  const CornerFrame frame{Point3(1, 1, 1), {Vector3(1, 0, 0), Vector3(0, 1, 0)}, {0.5, 0.25},
                          {0, std::nullopt}};
  // From q = (1, 1.5, 1) with u = r = +x and setback 0.5, t = 0.5 and the point is (1.5, 1.5, 1).
  // Face 7 starts from the other contact instead.
  EXPECT_EQ(rail_plane_point(frame, blends, 0, 4), Point3(1.5, 1.5, 1));
  EXPECT_EQ(rail_plane_point(frame, blends, 0, 7), Point3(1.5, 1, 0.5));
  // Edge 1 has no blend, so the face plays no part: 0.25 along +y from C.
  EXPECT_EQ(rail_plane_point(frame, blends, 1, 4), Point3(1, 1.25, 1));  // C + d·u
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
