/*
 * Checks point keys, graph walks and line intervals on small inputs whose results can be worked
 * out by hand. The graph tests add every segment in both directions and compare exact points and
 * their order, so they also pin down the insertion-order rule. The interval tests run a line along
 * the x axis over meshes in the plane z = 0, and refused input is checked through the text of the
 * stop.
 */
#include "kernel/topology/polyline_graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::topology {
namespace {

using core::Point3;
using core::Vector3;
using geometry::testing::stop_text;

// Sets the position index alone, the one field line_mesh_intervals reads from a corner.
mesh::StandardVertex corner(std::size_t pos) {
  mesh::StandardVertex v;
  v.pos = pos;
  return v;
}

// A step spends one use in each direction, so a segment added one way only would end the walk.
void add_both_ways(PolylineGraph& g, const Point3& a, const Point3& b) {
  g.add_segment(a, b);
  g.add_segment(b, a);
}

TEST(PointKey, TruncatesShiftedCellsTowardZero) {
  // The shifted cells are 0.75, 1.25, −0.75 and −1.05, and 500000.5 for the coordinate 1.0.
  // Truncation sends both 0.75 and −0.75 to key 0, where rounding down would give −1 for the
  // latter.
  EXPECT_EQ(point_key(Point3(0.0000005, 0, 0)), (PointKey{0, 0, 0}));
  EXPECT_EQ(point_key(Point3(0.0000015, 0, 0)), (PointKey{1, 0, 0}));
  EXPECT_EQ(point_key(Point3(-0.0000025, 0, 0)), (PointKey{0, 0, 0}));
  EXPECT_EQ(point_key(Point3(0, -0.0000031, 1.0)), (PointKey{0, -1, 500000}));
}

TEST(PointKey, RefusesCoordinatesWithoutAnIntegerCell) {
  // 1e13 gives cell 5e18, below the limit of about 9.22e18; 2e13 gives 1e19 and is refused.
  EXPECT_EQ(point_key(Point3(1e13, 0, 0)).x, 5000000000000000000LL);
  EXPECT_EQ(stop_text([] { (void)point_key(Point3(0, 2e13, 0)); }),
            "cannot turn the coordinate 20000000000000 into a polyline key");
  EXPECT_EQ(stop_text([] { (void)point_key(Point3(0, 0, std::nan(""))); }),
            "cannot turn the coordinate NaN into a polyline key");
  PolylineGraph g;
  EXPECT_EQ(stop_text([&] { g.add_segment(Point3(0, 0, 0), Point3(-INFINITY, 0, 0)); }),
            "cannot turn the coordinate -inf into a polyline key");
}

TEST(PolylineGraph, AStepConsumesOneUseOfEachDirection) {
  const Point3 a(0, 0, 0), b(1, 0, 0);
  PolylineGraph g;
  add_both_ways(g, a, b);
  // The repeated segment raises the count to two instead of adding a second neighbour, so two
  // steps from a succeed.
  add_both_ways(g, a, b);
  for (int i = 0; i < 2; ++i) {
    const auto next = g.step(point_key(a));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->first, point_key(b));
    EXPECT_EQ(next->second, b);
  }
  EXPECT_TRUE(g.empty());
  // Spending the last use removed both nodes, so there is nothing to step from.
  EXPECT_FALSE(g.step(point_key(a)));
}

TEST(PolylineGraph, KeepsTheFirstPointOfACell) {
  PolylineGraph g;
  add_both_ways(g, Point3(0, 0, 0), Point3(1, 0, 0));
  add_both_ways(g, Point3(1, 0, 0), Point3(0.0000004, 0, 0));  // cell of the origin
  const auto next = g.step(point_key(Point3(1, 0, 0)));
  ASSERT_TRUE(next);
  // 0.0000004 has shifted cell 0.7, hence key 0, but the node keeps the point stored first.
  EXPECT_EQ(next->second, Point3(0, 0, 0));
}

TEST(PolylineGraph, ATriangleOfSegmentsIsOneClosedWalk) {
  const Point3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  PolylineGraph g;
  add_both_ways(g, a, b);
  add_both_ways(g, b, c);
  add_both_ways(g, c, a);
  const auto lines = g.take_polylines();
  // The walk starts at a, the oldest node, and takes b because that neighbour was added before c.
  // Returning to a spends its last segment, so the walk back from the start adds nothing.
  EXPECT_EQ(lines, (std::vector<std::vector<Point3>>{{a, b, c, a}}));
  EXPECT_TRUE(g.empty());
}

TEST(PolylineGraph, BranchesFollowInsertionOrder) {
  // Three arms from one centre: the first walk goes out along the first
  // arm, then back through the centre along the second; the third remains.
  const Point3 centre(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1);
  auto build = [&] {
    PolylineGraph g;
    for (const Point3& p : {p1, p2, p3}) add_both_ways(g, centre, p);
    return g.take_polylines();
  };
  const auto lines = build();
  // The second walk puts p2 in front of centre and p1. The centre's node survives with its link to
  // p3, which makes the second polyline.
  EXPECT_EQ(lines, (std::vector<std::vector<Point3>>{{p2, centre, p1}, {centre, p3}}));
  EXPECT_EQ(build(), lines);
}

// ---------------------------------------------------------------- intervals

// A rectangle [x0, x1] × [−1, 1] in the plane z = 0 as one quad.
void add_quad(mesh::PolygonMesh& m, double x0, double x1) {
  // Taken before the new corners are appended, so several quads can share one mesh.
  const std::size_t base = m.positions.size();
  for (const Point3& p : {Point3(x0, -1, 0), Point3(x1, -1, 0), Point3(x1, 1, 0), Point3(x0, 1, 0)})
    m.positions.push_back(p);
  m.quad_faces.push_back({corner(base), corner(base + 1),
                          corner(base + 2), corner(base + 3)});
}

std::vector<ParameterInterval> along_x(const mesh::PolygonMesh& m, double tol) {
  return line_mesh_intervals(m, Vector3(0, 0, 1), Point3(0, 0, 0), Vector3(1, 0, 0), tol);
}

TEST(LineMeshIntervals, MergesPiecesThatOverlapOrAreAtMostTolApart) {
  mesh::PolygonMesh one;
  add_quad(one, 0, 1);  // two triangles sharing the diagonal the line crosses
  // The two triangles give [0.5, 1] and [0, 0.5], which meet at the diagonal and merge.
  EXPECT_EQ(along_x(one, 1e-10), (std::vector<ParameterInterval>{{0, 1}}));

  mesh::PolygonMesh gap_tol;
  add_quad(gap_tol, 1.25, 2);  // stored first: the list is sorted
  add_quad(gap_tol, 0, 1);
  // The gap equals tol: 1.25 <= 1 + 0.25 holds exactly, since these values are exact in binary.
  EXPECT_EQ(along_x(gap_tol, 0.25), (std::vector<ParameterInterval>{{0, 2}}));

  mesh::PolygonMesh gap_more;
  add_quad(gap_more, 0, 1);
  add_quad(gap_more, 1.5, 2);
  // Here 1.5 > 1 + 0.25, so the pieces stay apart.
  EXPECT_EQ(along_x(gap_more, 0.25), (std::vector<ParameterInterval>{{0, 1}, {1.5, 2}}));
}

TEST(LineMeshIntervals, TurnsTrianglesToFaceTheNormalAndDropsParallelMisses) {
  mesh::PolygonMesh m;
  m.positions = {Point3(0, -1, 0), Point3(2, -1, 0), Point3(0, 1, 0),   // crossed, clockwise
                 Point3(5, 1, 0), Point3(6, 1, 0), Point3(5, 2, 0)};   // above the line
  // Clockwise as seen along the normal, so two corners are swapped before clipping; the slanted
  // edge then ends the interval at x = 1.
  m.tri_faces.push_back({corner(0), corner(2), corner(1)});
  // Its lower edge is parallel to the line with k = −1, below −tol, so the triangle is dropped.
  m.tri_faces.push_back({corner(3), corner(4), corner(5)});
  const auto intervals = along_x(m, 1e-8);
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_EQ(intervals[0].first, 0.0);
  EXPECT_NEAR(intervals[0].second, 1.0, 1e-15);
}

TEST(LineMeshIntervals, FansOtherPolygonsAndStopsOnBadCorners) {
  mesh::PolygonMesh m;
  m.positions = {Point3(0, -1, 0), Point3(1, -1, 0), Point3(2, 0, 0), Point3(1, 1, 0),
                 Point3(0, 1, 0)};
  std::vector<mesh::StandardVertex> pentagon;
  for (std::size_t i = 0; i < 5; ++i) pentagon.push_back(corner(i));
  m.other_faces.push_back(pentagon);
  const auto intervals = along_x(m, 1e-10);
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_EQ(intervals[0].first, 0.0);
  // The fan's pieces reach from 0 to 0.5 and from 0.5 to 2, and its first triangle touches the
  // line only at the corner (2, 0). Dividing by edge lengths can round, hence the tolerance.
  EXPECT_NEAR(intervals[0].second, 2.0, 1e-15);

  // Triangles are visited before other polygons, so the bad index stops the call before the
  // pentagon is reached.
  m.tri_faces.push_back({corner(0), corner(1), corner(7)});
  EXPECT_EQ(stop_text([&] { (void)along_x(m, 1e-10); }),
            "index out of bounds: the len is 5 but the index is 7");
}

}  // namespace
}  // namespace vantorel::kernel::topology
