#include "kernel/adapter/blends/blend_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_map>

#include "base/panic.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using geometry::Surface;
using topology::Edge;
using topology::Vertex;
using topology::Wire;

Edge line(const Vertex& a, const Vertex& b) {
  return Edge(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
}

// The square [0, 2]² in the plane z = 0, counter-clockwise seen from +z.
struct Square {
  Vertex v[4] = {Vertex(Point3(0, 0, 0)), Vertex(Point3(2, 0, 0)), Vertex(Point3(2, 2, 0)),
                 Vertex(Point3(0, 2, 0))};
  Wire wire{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3]), line(v[3], v[0])};
};

const Surface xy_plane = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};

TEST(EdgeSamplePoints, EightPerEdgeAlongEachEdgeWithoutRepeatedCorners) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(4, 0, 0)), c(Point3(0, 4, 0));
  // The middle edge is stored backwards: its samples still run b → c.
  const Wire triangle{line(a, b), line(c, b).inverse(), line(c, a)};
  const std::vector<Point3> points = edge_sample_points(triangle);
  ASSERT_EQ(points.size(), 24u);
  EXPECT_EQ(points[0], a.point());
  EXPECT_EQ(points[8], b.point());
  EXPECT_EQ(points[9], Point3(3.5, 0.5, 0));
  EXPECT_EQ(points[16], c.point());
  EXPECT_EQ(std::count(points.begin(), points.end(), b.point()), 1);
}

TEST(WireParameterArea, SignedAreaInTheParameterPlaneOrNone) {
  const Square square;
  EXPECT_DOUBLE_EQ(wire_parameter_area(xy_plane, square.wire).value(), 4.0);
  EXPECT_DOUBLE_EQ(wire_parameter_area(xy_plane, square.wire.inverse()).value(), -4.0);
  EXPECT_FALSE(wire_parameter_area(xy_plane, Wire{}).has_value());

  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const Surface side = cylinder.faces[2].surface();
  // Half of the side (two arcs and two seams) closes in the angle...
  EXPECT_TRUE(wire_parameter_area(side, cylinder.faces[2].boundaries()[0]).has_value());
  // ...a loop once around it does not.
  const Wire& bottom = cylinder.faces[0].boundaries()[0];
  EXPECT_FALSE(wire_parameter_area(side, bottom).has_value());
}

TEST(OtherAreaHasSameSign, SignsOfZeroAndNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> areas;
    std::size_t k;
    bool expected;
  };
  const Case cases[] = {{{5, -1, -2}, 0, false}, {{5, 1}, 0, true},   {{-0.0, -3}, 1, true},
                        {{0.0, -3}, 1, false},   {{nan, 4}, 1, false}, {{nan, nan}, 0, false},
                        {{7}, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(other_area_has_same_sign(c.areas, c.k), c.expected) << c.areas.size() << " " << c.k;
  EXPECT_THROW(other_area_has_same_sign(std::vector<double>{1.0}, 1), base::KernelPanic);
}

TEST(EdgeSampleIsTangent, NormalsCompareOnlyWhereThePointLiesOnTheFirstSurface) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const Surface side = cylinder.faces[2].surface();
  const Surface bottom = cylinder.faces[0].surface();
  const Surface top = cylinder.faces[1].surface();
  const Surface raised_top = geometry::Plane{Point3(0, 0, 7), Point3(1, 0, 7), Point3(0, 1, 7)};
  const Edge& seam = cylinder.seams[0];
  const Edge& top_arc = cylinder.faces[1].boundaries()[0].at(0);
  const auto context = [](const Edge& e, const Surface& a, const Surface& b) {
    EdgeSampleContext c{e.curve(), 0.0, 0.0, a, b, 1e-7};
    std::tie(c.t0, c.t1) = c.curve.parameter_range();
    return c;
  };
  for (int i = 0; i <= 4; ++i) {
    // Both halves of the side meet smoothly along the seam.
    EXPECT_TRUE(edge_sample_is_tangent(context(seam, side, side), i)) << i;
    // The other half reversed: parallel normals that point apart.
    EXPECT_FALSE(edge_sample_is_tangent(context(seam, side, topology::inverted(side)), i)) << i;
    // The top circle lies on the top, not on the bottom, whatever the normals.
    EXPECT_FALSE(edge_sample_is_tangent(context(top_arc, bottom, top), i)) << i;
    // On the first surface it is enough: the second is only asked its normal.
    EXPECT_TRUE(edge_sample_is_tangent(context(top_arc, top, raised_top), i)) << i;
  }
  // The rim between the top and the side is a crease from the first sample on.
  EXPECT_FALSE(edge_sample_is_tangent(context(top_arc, top, side), 0));
}

TEST(WireHasNonTangentEdge, OneFailingEdgeDecides) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const Surface side = cylinder.faces[2].surface();
  const Surface top = cylinder.faces[1].surface();
  const Wire seams{cylinder.seams[0], cylinder.seams[1]};
  for (bool forward : {true, false}) {
    EXPECT_FALSE(wire_has_non_tangent_edge({side, side, 1e-7}, seams, forward));
    EXPECT_TRUE(wire_has_non_tangent_edge({top, side, 1e-7}, cylinder.faces[1].boundaries()[0],
                                          forward));
    EXPECT_FALSE(wire_has_non_tangent_edge({top, side, 1e-7}, Wire{}, forward));
  }
}

TEST(FaceGroups, OrderedByFirstMemberWhateverTheMapGave) {
  std::unordered_map<std::size_t, FaceGroup> map;
  map[3] = {{3, 4}};
  map[0] = {{0, 2}};
  map[1] = {{1}};
  std::vector<FaceGroup> groups = groups_from_map(std::move(map));
  ASSERT_EQ(groups.size(), 3u);
  sort_groups_by_first_member(groups);
  EXPECT_EQ(groups[0].members, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(groups[1].members, (std::vector<std::size_t>{1}));
  EXPECT_EQ(groups[2].members, (std::vector<std::size_t>{3, 4}));
  std::vector<FaceGroup> with_empty = {{{2}}, {{}}};
  EXPECT_THROW(sort_groups_by_first_member(with_empty), base::KernelPanic);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
