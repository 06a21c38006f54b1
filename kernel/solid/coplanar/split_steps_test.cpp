#include "kernel/solid/coplanar/split_steps.hpp"

#include <gtest/gtest.h>

#include "kernel/solid/pipeline/testing/coplanar_test_fixtures.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

TEST(CoplanarSplitSteps, DistinctEdgesListSharedEdgesOnceForwardAtFirstUse) {
  const std::vector<Face> cube = testing::box({0, 0, 0}, {1, 1, 1});
  const std::vector<Edge> edges = distinct_edges(cube);
  ASSERT_EQ(edges.size(), 12u);
  for (const Edge& e : edges) EXPECT_TRUE(e.orientation());
  // The bottom's four edges come first, in its wire order.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(edges[k].id(), cube[0].boundaries()[0].at(k).id());
  // Face 2 (front) uses the bottom's edge 0 → 1 backwards; it is not listed again.
  EXPECT_EQ(edges[4].id(), cube[1].boundaries()[0].at(0).id());
}

TEST(CoplanarSplitSteps, SamplesRunAlongTheCurveInTheReversedFacesOrder) {
  const Face forward = testing::frame_face({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
  const Face reversed = forward.inverse();
  const std::vector<Edge> edges = distinct_edges(std::span<const Face>(&forward, 1));
  const PlaneFrame frame = PlaneFrame::of(*face_plane(forward.surface_handle(), true));
  const std::vector<EdgeSamples> f = sample_face_edges(forward, edges, 1e-3, frame);
  const std::vector<EdgeSamples> r = sample_face_edges(reversed, edges, 1e-3, frame);
  ASSERT_EQ(f.size(), 4u);
  ASSERT_EQ(r.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(f[k].edge_index, k);
    EXPECT_EQ(r[k].edge_index, 3 - k);
    // Whatever the walk, the samples start at the curve's start.
    EXPECT_EQ(r[k].samples.front().point, edges[3 - k].vertices().first.point());
    EXPECT_EQ(r[k].plane_points.size(), r[k].samples.size());
  }
  // An edge outside the list yields no record.
  const Face other = testing::frame_face({{{0, 0}, {1, 0}, {1, 1}}});
  EXPECT_TRUE(sample_face_edges(other, edges, 1e-3, frame).empty());
}

TEST(CoplanarSplitSteps, RegionProbePointsOfASquare) {
  const std::vector<topology::PlaneLoop> square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const std::vector<Point2> points = region_sample_points(square, 0.001);
  // 4 corners, the 12 inner offset points and the 49 grid points.
  ASSERT_EQ(points.size(), 65u);
  EXPECT_EQ(points[0], Point2(0, 0));
  EXPECT_EQ(points[4], Point2(2.5, 0.1));   // a quarter along the bottom, inside
  EXPECT_EQ(points[5], Point2(5, 0.1));
  EXPECT_EQ(points[16], Point2(1.25, 1.25));
  EXPECT_EQ(points[64], Point2(8.75, 8.75));
}

TEST(CoplanarSplitSteps, RegionProbePointsSkipHolesAndShortEdges) {
  const double tol = 0.001;
  // A hole covering the middle grid points, and an outer edge shorter than tol.
  const std::vector<topology::PlaneLoop> region{
      {{0, 0}, {10, 0}, {10, 10}, {10 - tol / 2, 10}, {0, 10}},
      {{3, 3}, {3, 7}, {7, 7}, {7, 3}}};
  const std::vector<Point2> points = region_sample_points(region, tol);
  for (const Point2& p : points) {
    const bool in_hole = p.x > 3 + tol && p.x < 7 - tol && p.y > 3 + tol && p.y < 7 - tol;
    EXPECT_FALSE(in_hole) << p.x << ", " << p.y;
  }
  // Vertices 5 + 4, inner offsets 3 · 4 + 3 · 4 (the short edge adds none),
  // grid 49 less the 9 points inside the hole.
  EXPECT_EQ(points.size(), 9u + 24u + 40u);
}

TEST(CoplanarSplitSteps, LoopSegmentsCloseEachLoop) {
  const std::vector<topology::PlaneLoop> loops{{{0, 0}, {1, 0}, {0, 1}}, {}, {{5, 5}}};
  const auto segments = loop_segments(loops);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[2], std::make_pair(Point2(0, 1), Point2(0, 0)));
  EXPECT_EQ(segments[3], std::make_pair(Point2(5, 5), Point2(5, 5)));
}

TEST(CoplanarSplitSteps, SplitEdgesAreSubstitutedInUseDirection) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(3, 0, 0)), c(Point3(3, 3, 0));
  const Vertex m1(Point3(1, 0, 0)), m2(Point3(2, 0, 0));
  auto line = [](const Vertex& p, const Vertex& q) {
    return Edge(p, q, geometry::Curve(geometry::Line<Point3>{p.point(), q.point()}));
  };
  const Edge e = line(a, b), other = line(b, c);
  const std::vector<Edge> pieces{line(a, m1), line(m1, m2), line(m2, b)};
  const SplitEdgeMap splits{{e.id(), pieces}};
  const std::vector<Wire> wires{Wire{e, other}, Wire{other.inverse(), e.inverse()}};
  const std::vector<Wire> result = substitute_split_edges(wires, splits);
  ASSERT_EQ(result.size(), 2u);
  ASSERT_EQ(result[0].size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(result[0].at(k).id(), pieces[k].id());
    EXPECT_TRUE(result[0].at(k).orientation());
    EXPECT_EQ(result[1].at(1 + k).id(), pieces[2 - k].id());
    EXPECT_FALSE(result[1].at(1 + k).orientation());
  }
  EXPECT_EQ(result[0].at(3).id(), other.id());
  EXPECT_EQ(result[1].at(1).front().id(), b.id());
}

}  // namespace
}  // namespace vantorel::kernel::solid
