/*
 * Builds small T-meshes by hand, clones them and compares source and copy slot by slot, by control
 * point address and by evaluation. The points are given whole states, so meshes that break the
 * invariants can be made as well, and each of those is expected to stop the clone with an exact
 * text. The last tests clone curves, to show that meshes inside their owned surfaces are rebuilt
 * too.
 */
#include "kernel/geometry/geometry_clone.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"
#include "kernel/geometry/tspline_surface.hpp"

namespace vantorel::kernel::geometry {
namespace {

using D = TmeshDirection;

// Takes the slots as given and updates no neighbour, which is what lets the tests build one-sided
// connections.
TmeshControlPointHandle point_with(Point3 p, std::pair<double, double> knots, TmeshSlots slots) {
  return std::make_shared<TmeshControlPoint>(TmeshControlPointState{p, knots, std::move(slots)});
}

// The arguments stand in slot order, so the interval for a direction d is found at slot_of(d).
TmeshSlots edges(double up, double right, double down, double left) {
  return {TmeshConnection::edge_condition(up), TmeshConnection::edge_condition(right),
          TmeshConnection::edge_condition(down), TmeshConnection::edge_condition(left)};
}

// A clamped bicubic net on [0, 1]²: columns at s = 0, 0, 0.5, 1, 1, zero
// edge conditions, so that the mesh evaluates like a B-spline surface.
Tmesh clamped_grid() {
  // Five columns by five rows give 25 points, and no two share both x and y, so a copy with
  // swapped points would show.
  const std::vector<double> s{0, 0, 0.5, 1, 1};
  return testing::grid_mesh(s, s, 0.0, [](std::size_t i, std::size_t j) {
    return Point3(double(i), double(j), std::sin(double(i) + 2.0 * double(j)));
  });
}

TEST(CloneTmesh, SinglePointKeepsItsEdgeIntervalsAndKnotCoordinates) {
  // Four different intervals, so that one copied to the wrong direction is noticed.
  const Tmesh source({point_with({1, 2, 3}, {0.3, 0.7}, edges(0.5, 1.5, 2.0, 3.0))});
  const Tmesh copy = clone_tmesh(source);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_NE(copy.control_points()[0].get(), source.control_points()[0].get());
  const auto state = copy.control_points()[0]->read();
  EXPECT_EQ(state->point, Point3(1, 2, 3));
  EXPECT_EQ(state->knot_coordinates, std::pair(0.3, 0.7));
  const std::array<double, 4> intervals{0.5, 1.5, 2.0, 3.0};
  for (D d : kTmeshDirections) {
    ASSERT_TRUE(state->connection(d).has_value());
    EXPECT_TRUE(state->connection(d)->is_edge_condition());
    EXPECT_EQ(state->connection(d)->knot_interval, intervals[slot_of(d)]);
  }
}

TEST(CloneTmesh, ConnectionsAreRebuiltOnceBetweenTheNewPoints) {
  const Tmesh source = clamped_grid();
  // Knot coordinates that do not follow from the intervals are kept as given.
  source.control_points()[7]->write()->knot_coordinates = {0.123, 9.5};
  const Tmesh copy = clone_tmesh(source);
  ASSERT_EQ(copy.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Copies of the states, so that no point's lock is held while another
    // point is read.
    const TmeshControlPointState a = *source.control_points()[i]->read();
    const TmeshControlPointState b = *copy.control_points()[i]->read();
    EXPECT_EQ(b.point, a.point);
    EXPECT_EQ(b.knot_coordinates, a.knot_coordinates);
    // Neighbours cannot be compared as handles, since the copy has its own points; they are
    // matched through their position in each list.
    for (D d : kTmeshDirections) {
      const auto& sa = a.connection(d);
      const auto& sb = b.connection(d);
      ASSERT_EQ(sa.has_value(), sb.has_value()) << i;
      if (!sa) continue;
      EXPECT_EQ(sb->knot_interval, sa->knot_interval);
      ASSERT_EQ(sb->is_point_connection(), sa->is_point_connection());
      if (!sa->is_point_connection()) continue;
      // The copy of the same neighbour, which points back exactly once.
      const auto j = source.index_of(sa->neighbour_point().get());
      ASSERT_TRUE(j);
      const TmeshControlPointHandle back = sb->neighbour_point();
      EXPECT_EQ(back.get(), copy.control_points()[*j].get());
      EXPECT_TRUE(back->connections()[slot_of(opposite(d))]->connects_to(
          copy.control_points()[i].get()));
    }
  }
}

TEST(CloneTmesh, TheCopyEvaluatesAloneAndFillsOnlyItsOwnCache) {
  const TsplineSurface source(clamped_grid());
  const TsplineSurface copy(clone_tmesh(source.mesh()));
  EXPECT_FALSE(copy.mesh().has_knot_vectors());
  const Point3 at = copy.evaluate(0.3, 0.6);
  EXPECT_TRUE(copy.mesh().has_knot_vectors());
  // Has to be checked before the last line, whose evaluation of the source would fill the source's
  // cache. The two results can be compared exactly because both come from the same arithmetic on
  // the same values.
  EXPECT_FALSE(source.mesh().has_knot_vectors());
  EXPECT_EQ(at, source.evaluate(0.3, 0.6));
}

TEST(CloneTmesh, BrokenInvariantsStopWithTheRuleTheyBreak) {
  struct Case {
    const char* name;
    std::function<std::vector<TmeshControlPointHandle>()> build;
    std::string stop;
  };
  // Kept alive outside the list for the first case.
  const TmeshControlPointHandle outsider = point_with({9, 9, 9}, {0, 0}, edges(1, 1, 1, 1));
  const Case cases[] = {
      {"neighbour outside the list",
       [&] {
         // The outsider exists but has no place in the list, so reading the source stops before
         // anything is rebuilt.
         TmeshSlots slots = edges(1, 1, 1, 1);
         slots[slot_of(D::Right)] = TmeshConnection::to_point(outsider, 1.0);
         return std::vector{point_with({0, 0, 0}, {0, 0}, slots)};
       },
       "All connected points must be stored in tmesh control_points vector"},
      {"point connected to itself",
       [] {
         // The point is in the list, so reading passes. Rebuilding Right clears both Right and
         // Left of the same new point, and connect then refuses to link it to itself.
         const auto a = point_with({0, 0, 0}, {0, 0}, edges(1, 1, 1, 1));
         a->write()->connection(D::Right) = TmeshConnection::to_point(a, 1.0);
         return std::vector{a};
       },
       "Control points have no connections between each other.: TmeshExistingControlPoint"},
      {"connection answered by an edge condition",
       [] {
         // a comes first and links its Right to b's Left. When b's turn comes, its Left is noted
         // as an edge with interval 0.5 but already holds the point connection, hence the stop.
         const auto a = point_with({0, 0, 0}, {0, 0}, edges(1, 1, 1, 1));
         const auto b = point_with({1, 0, 0}, {1, 0}, edges(1, 1, 1, 0.5));
         a->write()->connection(D::Right) = TmeshConnection::to_point(b, 1.0);
         return std::vector{a, b};
       },
       "Unmodified control points have edge conditions in all directions.: "
       "TmeshExistingConnection"},
      {"edge slot emptied by an earlier relink",
       [] {
         // a links to y on its left; x then takes a's left slot, which
         // unlinks y's right slot before y's own edge interval is set.
         const auto a = point_with({0, 0, 0}, {0, 0}, edges(1, 1, 1, 1));
         const auto x = point_with({-1, 0, 0}, {-1, 0}, edges(1, 1, 1, 1));
         const auto y = point_with({-2, 0, 0}, {-1, 0}, edges(1, 0.5, 1, 1));
         a->write()->connection(D::Left) = TmeshConnection::to_point(y, 1.0);
         x->write()->connection(D::Right) = TmeshConnection::to_point(a, 1.0);
         // y has to stand last: placed before x, its right slot would still hold the link to a,
         // and the stop would name TmeshExistingConnection instead.
         return std::vector{a, x, y};
       },
       "Unmodified control points have edge conditions in all directions.: "
       "TmeshConnectionNotFound"},
      {"connection answered by an empty slot",
       [] {
         // a comes first and its Right is emptied as noted. b then has to link its Left to a, and
         // clearing a's Right a second time finds nothing there.
         TmeshSlots open = edges(1, 1, 1, 1);
         open[slot_of(D::Right)].reset();
         const auto a = point_with({0, 0, 0}, {0, 0}, open);
         const auto b = point_with({1, 0, 0}, {1, 0}, edges(1, 1, 1, 1));
         b->write()->connection(D::Left) = TmeshConnection::to_point(a, 1.0);
         return std::vector{a, b};
       },
       "Connections are only modified once.: TmeshConnectionNotFound"},
      {"neighbour already dropped",
       [] {
         TmeshSlots slots = edges(1, 1, 1, 1);
         // The only handle to this neighbour is a temporary that dies with the statement, and the
         // connection does not keep the point alive, so neighbour_point() gives null when the mesh
         // is read.
         slots[slot_of(D::Up)] =
             TmeshConnection::to_point(point_with({5, 5, 5}, {0, 0}, edges(1, 1, 1, 1)), 1.0);
         return std::vector{point_with({0, 0, 0}, {0, 0}, slots)};
       },
       "Point connections require a connected point"},
  };
  for (const Case& c : cases) {
    // Built outside the stop_text call, so the expected stop can only come from clone_tmesh.
    const Tmesh mesh(c.build());
    EXPECT_EQ(testing::stop_text([&] { clone_tmesh(mesh); }), c.stop) << c.name;
  }
}

// The address of the first control point stands for the whole mesh: surfaces with different ones
// do not share it. The surface must hold a T-spline, as std::get throws otherwise.
const TmeshControlPoint* first_point(const Surface& surface) {
  return std::get<TsplineSurface>(surface.kind).mesh().control_points()[0].get();
}

TEST(CloneGeometry, OwnedSurfacesAndTheirTsplineMeshesAreCopiedApart) {
  const Surface tspline = TsplineSurface(clamped_grid());
  const Surface plane = Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Curve leader = Line<Point3>{{0, 0, 0}, {1, 1, 0}};
  const ParameterCurve boundary(UvCurve(Line<Point2>{{0, 0}, {1, 1}}), tspline);

  const Curve bare = clone(Curve(IntersectionCurve(tspline, plane, leader)));
  const auto& b = std::get<IntersectionCurve>(bare.kind);
  EXPECT_FALSE(b.boundary0.has_value());
  EXPECT_FALSE(b.boundary1.has_value());
  EXPECT_NE(first_point(b.surface0.get()), first_point(tspline));

  // The same boundary is passed twice, so that the comparison of boundary0 with boundary1 shows
  // that they end up with separate meshes.
  const Curve source = IntersectionCurve(tspline, plane, leader, boundary, boundary);
  const Curve copy = clone(source);
  const auto& s = std::get<IntersectionCurve>(source.kind);
  const auto& c = std::get<IntersectionCurve>(copy.kind);
  ASSERT_TRUE(c.boundary0 && c.boundary1);
  EXPECT_NE(first_point(c.boundary0->surface.get()), first_point(s.boundary0->surface.get()));
  EXPECT_NE(first_point(c.boundary0->surface.get()), first_point(c.boundary1->surface.get()));
  EXPECT_EQ(c.boundary1->evaluate(0.4), s.boundary1->evaluate(0.4));
  EXPECT_EQ(copy.evaluate(0.25), source.evaluate(0.25));
}

TEST(CloneGeometry, TsplinesInsideCurvesAreRebuiltWithTheMeshChecks) {
  // A self-linked point placed inside a curve's surface: the clone goes from curve to surface to
  // mesh, and must stop with the same text as clone_tmesh called directly.
  const auto a = point_with({0, 0, 0}, {0, 0}, edges(1, 1, 1, 1));
  a->write()->connection(D::Up) = TmeshConnection::to_point(a, 1.0);
  const Curve curve = ParameterCurve(UvCurve(Line<Point2>{{0, 0}, {1, 1}}),
                                     Surface(TsplineSurface(Tmesh({a}))));
  EXPECT_EQ(testing::stop_text([&] { clone(curve); }),
            "Control points have no connections between each other.: TmeshExistingControlPoint");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
