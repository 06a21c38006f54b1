/*
 * Checks the unit tangent an edge reports at a vertex: its sign at both ends, and the cases that
 * give no answer.
 */
#include "kernel/adapter/queries/edge_geometry.hpp"

#include <gtest/gtest.h>

#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Vertex;

TEST(EdgeTangentAtVertex, PointsIntoTheEdgeFromEitherEndWhicheverWayItRuns) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(0, 4, 0)), elsewhere(Point3(9, 9, 9));
  const Edge stored(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  // The inverse starts at b, so each vertex is answered once from a start derivative and once from
  // a negated end derivative; both must agree.
  for (const Edge& e : {stored, stored.inverse()}) {
    EXPECT_EQ(edge_tangent_at_vertex(e, a), Vector3(0, 1, 0));
    EXPECT_EQ(edge_tangent_at_vertex(e, b), Vector3(0, -1, 0));
    EXPECT_FALSE(edge_tangent_at_vertex(e, elsewhere).has_value());
  }
}

TEST(EdgeTangentAtVertex, NoneWhereTheDerivativeVanishes) {
  // A cubic whose first two control points coincide: no speed at its start.
  const Vertex a(Point3(0, 0, 0)), b(Point3(3, 0, 0));
  const Edge e(a, b,
               geometry::Curve(geometry::BsplineCurve<Point3>(
                   geometry::KnotVec::bezier_knots(3),
                   {Point3(0, 0, 0), Point3(0, 0, 0), Point3(2, 1, 0), Point3(3, 0, 0)})));
  EXPECT_FALSE(edge_tangent_at_vertex(e, a).has_value());
  // The end derivative runs along (3,0,0) - (2,1,0) = (1,-1,0), so the answer is about (-0.707,
  // 0.707, 0), whose length is only 1 to within rounding.
  const std::optional<Vector3> at_b = edge_tangent_at_vertex(e, b);
  ASSERT_TRUE(at_b.has_value());
  EXPECT_NEAR(core::magnitude(*at_b), 1.0, 1e-15);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
