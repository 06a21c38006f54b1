#include "kernel/io/step_uv_searches.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/io/imported/testing/step_test_fixtures.hpp"

namespace vantorel::kernel::io {
namespace {

using namespace step_testing;

TEST(StepUvSearchesTest, EdgesAreLocatedByTheImportedSearches) {
  // A circle of radius 2 at height 1.5 on the placed cylinder of radius 2
  // about z: every (u, v) lies on the circle's height and the walk stays
  // continuous across the seam.
  const Matrix4 m = placement();
  const sg::Surface cylinder = cylinder_surface({2, 0, 0}, {2, 0, 3}, {0, 0, 1}, true, m);
  const sg::Curve circle = conic_curve(
      sg::ConicKind::Ellipse, 0.5, 0.5 + 2 * kPi, true,
      Matrix4::mul(m, Matrix4::mul(Matrix4::from_translation({0, 0, 1.5}), Matrix4::from_scale(2.0))));
  const auto uv = edge_uv_polyline(circle, cylinder, 1e-3, step_uv_searches());
  ASSERT_TRUE(uv);
  ASSERT_GT(uv->size(), 8u);
  for (std::size_t i = 0; i < uv->size(); ++i) {
    EXPECT_NEAR((*uv)[i].x, 0.5, 1e-9) << i;
    if (i > 0) {
      EXPECT_GT((*uv)[i].y, (*uv)[i - 1].y) << i;
      EXPECT_LT((*uv)[i].y - (*uv)[i - 1].y, 0.5) << i;
    }
  }
  // Without searches nothing places the samples.
  EXPECT_FALSE(edge_uv_polyline(circle, cylinder, 1e-3, UvSearches{}));
}

TEST(StepUvSearchesTest, CurvesWithAnExactImageGetIt) {
  // A segment lying in the plane z = 0 has an exact straight image there.
  const sg::Surface plane = sg::Surface{sg::ElementarySurface{geometry::Plane{
      Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}}};
  const sg::Curve line = sg::Curve{geometry::Line<Point3>{Point3(0.25, 0.5, 0), Point3(2, 1, 0)}};
  const UvSearches searches = step_uv_searches();
  ASSERT_TRUE(searches.exact_uv_curve);
  const auto image = searches.exact_uv_curve(line, plane);
  ASSERT_TRUE(image);
  const Point2 start = image->curve.evaluate(image->curve.parameter_range().first);
  EXPECT_NEAR(start.x, 0.25, 1e-12);
  EXPECT_NEAR(start.y, 0.5, 1e-12);
  // Off the plane there is none.
  const sg::Curve lifted = sg::Curve{geometry::Line<Point3>{Point3(0, 0, 1), Point3(1, 1, 1)}};
  EXPECT_FALSE(searches.exact_uv_curve(lifted, plane));
}

TEST(StepUvSearchesTest, IntersectionCurvesGiveTheParametersOfTheTargetSurface) {
  // z = 0 (u = x, v = y) and x = 0 (u = y, v = z) meet along the y axis,
  // which the leader follows at twice the speed.
  const sg::Surface floor = plane_surface({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const sg::Surface wall = plane_surface({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const sg::IntersectionCurve crossing(floor, wall, line_curve({0, 0, 0}, {0, 2, 0}));
  const std::vector<double> ts{0.0, 0.25, 1.0};
  const auto on_floor = step_uv_searches().uv_points_on(crossing, ts, floor);
  ASSERT_TRUE(on_floor);
  ASSERT_EQ(on_floor->size(), 3u);
  const auto on_wall = intersection_uv_points_on(crossing, ts, wall);
  ASSERT_TRUE(on_wall);
  for (std::size_t i = 0; i < ts.size(); ++i) {
    EXPECT_NEAR((*on_floor)[i].x, 0.0, 1e-12);
    EXPECT_NEAR((*on_floor)[i].y, 2.0 * ts[i], 1e-12);
    EXPECT_NEAR((*on_wall)[i].x, 2.0 * ts[i], 1e-12);
    EXPECT_NEAR((*on_wall)[i].y, 0.0, 1e-12);
  }
  EXPECT_EQ(intersection_uv_points_on(crossing, {}, wall), std::vector<Point2>{});
  // A third surface is neither of the two, even where it contains the curve.
  EXPECT_FALSE(intersection_uv_points_on(crossing, ts, plane_surface({0, 0, 0}, {0, 1, 0}, {1, 0, 1})));
}

}  // namespace
}  // namespace vantorel::kernel::io
