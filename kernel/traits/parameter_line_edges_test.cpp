/*
 * Checks the division of single segments on a surface, then the walk that pairs boundary records
 * into edges. The segment tests cover the tolerance floor and how far chords leave the surface.
 * The walk tests use integers as vertices and check the returned edge, the appended division and
 * the state after the last record.
 */
#include "kernel/traits/parameter_line_edges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/traits/testing/division_test_support.hpp"

namespace vantorel::kernel::traits {
namespace {

using core::Matrix4;
using geometry::testing::stop_text;
using testing::unit_sphere;

TEST(DivideSurfaceSegment, RefusesTolerancesBelowTheFloor) {
  const geometry::Surface s = unit_sphere();
  EXPECT_EQ(stop_text([&] { divide_surface_segment(s, {0.5, 0}, {1, 1}, 1e-7); }),
            "tolerance must be no less than 1e-6");
  // NaN compares false with every number, so this fails if the floor is tested as a plain "less
  // than".
  EXPECT_EQ(stop_text([&] { divide_surface_segment(s, {0.5, 0}, {1, 1}, std::nan("")); }),
            "tolerance must be no less than 1e-6");
  // The floor itself is accepted.
  EXPECT_EQ(stop_text([&] { divide_surface_segment(s, {0.5, 0}, {1, 1}, 1e-6); }), "<no stop>");
}

TEST(DivideSurfaceSegment, PointsLieOnTheSurfaceAndChordsStayWithinTolerance) {
  const geometry::Surface plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
  const Division<Point3> flat = divide_surface_segment(plane, {0, 0}, {3, 2}, 1e-3);
  // A plane's point is linear in (u, v), so the chord has no error and only the two ends remain.
  EXPECT_EQ(flat.params, (std::vector<double>{0.0, 1.0}));

  const geometry::Surface s = unit_sphere();
  const Point2 a(0.4, 0.2), b(2.0, 2.5);
  const double tol = 1e-3;
  const Division<Point3> arc = divide_surface_segment(s, a, b, tol);
  ASSERT_GT(arc.params.size(), 10u);
  EXPECT_EQ(arc.params.front(), 0.0);
  EXPECT_EQ(arc.params.back(), 1.0);
  for (std::size_t i = 0; i < arc.params.size(); ++i) {
    const double t = arc.params[i];
    // The expression repeats the one in divide_surface_segment term for term. Equality depends on
    // that, since another order of operations could round differently.
    EXPECT_EQ(arc.points[i], s.evaluate(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)));
    if (i == 0) continue;
    const double m = (arc.params[i - 1] + t) / 2.0;
    const Point3 mid = s.evaluate(a.x + m * (b.x - a.x), a.y + m * (b.y - a.y));
    const Point3 chord = arc.points[i - 1] + (arc.points[i] - arc.points[i - 1]) * 0.5;
    // The surface at the middle parameter is compared with the middle of the chord, and twice the
    // tolerance is allowed because the division probes at a hashed place instead.
    EXPECT_LT(core::distance(mid, chord), 2.0 * tol) << i;
  }
}

TEST(ParameterLineEdges, PairsRecordsIntoParameterLineEdges) {
  const geometry::Surface s = unit_sphere();
  const std::vector<BoundaryParameterPoint<int>> records{
      {10, {0.5, 0.0}}, {11, {1.0, 1.0}}, {12, {1.5, 2.0}}, {13, {0.5, 3.0}}};
  std::vector<std::vector<Point3>> divisions;
  ParameterLineEdges<int> edges(records, s, 1e-3, divisions);
  for (std::size_t k = 0; k < 2; ++k) {
    // Each call consumes two records, so k = 0 takes records 0 and 1, and k = 1 takes 2 and 3. No
    // record is shared between edges.
    const auto edge = edges.next();
    ASSERT_TRUE(edge);
    const auto& r0 = records[2 * k];
    const auto& r1 = records[2 * k + 1];
    EXPECT_EQ(edge->front, r0.vertex);
    EXPECT_EQ(edge->back, r1.vertex);
    EXPECT_EQ(edge->curve.evaluate(0.0), s.evaluate(r0.uv.x, r0.uv.y));
    EXPECT_EQ(edge->curve.evaluate(1.0), s.evaluate(r1.uv.x, r1.uv.y));
    ASSERT_EQ(divisions.size(), k + 1);
    EXPECT_EQ(divisions[k], divide_surface_segment(s, r0.uv, r1.uv, 1e-3).points);
  }
  EXPECT_FALSE(edges.next());
  // An even count ends with the same empty result as an odd one, so this flag is what tells them
  // apart.
  EXPECT_FALSE(edges.short_step());
}

TEST(ParameterLineEdges, AnOddRecordSetsTheShortStep) {
  const geometry::Surface s = unit_sphere();
  const std::vector<BoundaryParameterPoint<int>> records{
      {1, {0.5, 0.0}}, {2, {1.0, 1.0}}, {3, {1.5, 2.0}}};
  std::vector<std::vector<Point3>> divisions;
  ParameterLineEdges<int> edges(records, s, 1e-3, divisions);
  ASSERT_TRUE(edges.next());
  EXPECT_FALSE(edges.short_step());
  // The third record is consumed here without a partner: no edge comes back and the flag goes up,
  // while the first pair's division stays in the list.
  EXPECT_FALSE(edges.next());
  EXPECT_TRUE(edges.short_step());
  EXPECT_EQ(divisions.size(), 1u);
}

}  // namespace
}  // namespace vantorel::kernel::traits
