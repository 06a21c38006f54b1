/*
 * Checks both directions of the copy on one three-point edge, then that the stored points are
 * unchanged.
 */
#include "kernel/meshing/edge_polyline.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::kernel::meshing {
namespace {

TEST(OrientedEdgePolyline, CopiesTheSharedPointsInTheLoopsDirection) {
  // The path's two ends differ, so a copy left unreversed would fail the second comparison.
  const std::vector<core::Point3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const topology::MeshedEdge edge(topology::Vertex(points.front()),
                                  topology::Vertex(points.back()),
                                  topology::PolylineCurve{points});
  EXPECT_EQ(oriented_edge_polyline(edge, true), points);
  EXPECT_EQ(oriented_edge_polyline(edge, false),
            (std::vector<core::Point3>{{1, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
  // A copy: the edge's own polyline is untouched.
  EXPECT_EQ(edge.curve().points, points);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
