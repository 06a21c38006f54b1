#include "kernel/solid/divide/loop_polygons.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/test_edges.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using topology::Vertex;

// The cylinder x² + y² = 1, (u, v) = (height, angle); the angle is periodic.
geometry::Surface cylinder() {
  return geometry::RevolutedCurve{
      {geometry::Curve(geometry::Line<Point3>{{1, 0, 0}, {1, 0, 1}}), {{0, 0, 0}, {0, 0, 1}}},
      core::Matrix4::identity(), true};
}

Point3 on_cylinder(double t, double a) { return {std::cos(a), std::sin(a), t}; }

// The arc of the cylinder at height t from angle a0 to a1.
WorkingEdge arc(const Vertex& from, const Vertex& to, double t, double a0, double a1) {
  return WorkingEdge(from, to,
                     BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                         geometry::UvCurve(geometry::Line<Point2>{{t, a0}, {t, a1}}), cylinder()))));
}

TEST(WireVertices, ClosedOpenAndBrokenWires) {
  const std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{1, 0, 0}), Vertex(Point3{1, 1, 0}),
                              Vertex(Point3{0, 1, 0})};
  EXPECT_EQ(wire_vertices(WorkingWire{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3]),
                                      line(v[3], v[0])})
                .size(),
            4u);
  EXPECT_EQ(wire_vertices(WorkingWire{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3])}).size(), 4u);
  EXPECT_EQ(wire_vertices(WorkingWire{line(v[0], v[1]), line(v[2], v[3])}).size(), 4u);
}

TEST(WireFramePoints, EachCornerOnceAndReversedEdgesReversed) {
  const std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{2, 0, 0}), Vertex(Point3{0, 3, 0})};
  const WorkingWire w{line(v[0], v[1]), line(v[2], v[1]).inverse(), line(v[2], v[0])};
  const std::vector<Point2> p = wire_frame_points(w, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1e-6);
  EXPECT_EQ(p, (std::vector<Point2>{{0, 0}, {2, 0}, {0, 3}}));
}

TEST(WireUvPolygons, AWireOfTwoPointsFailsTheWholeCollection) {
  const geometry::Surface ground = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{1, 0, 0}), Vertex(Point3{0, 1, 0})};
  const WorkingWire triangle{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[0])};
  const auto ok = wire_uv_polygons({triangle}, ground, 1e-6);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[0].size(), 4u);  // closed: the first point again at the end
  EXPECT_FALSE(wire_uv_polygons({triangle, WorkingWire{line(v[0], v[1])}}, ground, 1e-6));
}

TEST(LoopUvPolygon, ALoopAcrossTheSeamIsUnwrappedIntoOnePiece) {
  const double t0 = 0.2, t1 = 0.8, a = 0.3;
  const Vertex p0(on_cylinder(t0, -a)), p1(on_cylinder(t1, -a)), p2(on_cylinder(t1, a)),
      p3(on_cylinder(t0, a));
  const WorkingWire loop{line(p0, p1), arc(p1, p2, t1, -a, a), line(p2, p3), arc(p3, p0, t0, a, -a)};
  PolylineCache cache;
  const topology::Shared<geometry::Surface> surface(cylinder());
  const auto polygon = loop_uv_polygon(surface, loop, cache, 1e-4);
  ASSERT_TRUE(polygon);
  for (std::size_t k = 1; k < polygon->size(); ++k)
    EXPECT_LT(std::abs((*polygon)[k].y - (*polygon)[k - 1].y), 0.5) << k;
  EXPECT_NEAR(polygon->back().y, polygon->front().y, 1e-9);
  EXPECT_NEAR(std::abs(signed_area(*polygon)), (t1 - t0) * 2 * a, 1e-6);
  EXPECT_EQ(cache.size(), 4u);  // each curve divided once

  // Once around the cylinder: the loop winds, and its angles span a full turn.
  const Vertex q0(on_cylinder(0.5, 0)), q1(on_cylinder(0.5, M_PI));
  const WorkingWire around{arc(q0, q1, 0.5, 0, M_PI), arc(q1, q0, 0.5, M_PI, 2 * M_PI)};
  const auto wound = loop_uv_polygon(surface, around, cache, 1e-4);
  ASSERT_TRUE(wound);
  EXPECT_NEAR(std::abs(wound->back().y - wound->front().y), 2 * M_PI, 1e-6);
}

TEST(LoopUvPolygon, APointOffTheSurfaceGivesNoPolygon) {
  const Vertex a(on_cylinder(0.2, 0)), b(Point3{0, 0, 0.5}), c(on_cylinder(0.8, 0.5));
  PolylineCache cache;
  EXPECT_FALSE(loop_uv_polygon(topology::Shared<geometry::Surface>(cylinder()),
                               WorkingWire{line(a, b), line(b, c), line(c, a)}, cache, 1e-4));
}

TEST(LoopAreaLargeEnough, TheWeighedSumOfOuterAndHoleAreasDecides) {
  const geometry::Surface ground = geometry::Plane{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};  // element 4
  const std::vector<std::vector<UvPolygon>> groups{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}};
  EXPECT_TRUE(loop_area_large_enough(groups, 0, -0.5, {0.5, 0.5}, ground, 1e-3));
  EXPECT_FALSE(loop_area_large_enough(groups, 0, -1.0 + 1e-8, {0.5, 0.5}, ground, 1e-3));
}

}  // namespace
}  // namespace vantorel::kernel::solid
