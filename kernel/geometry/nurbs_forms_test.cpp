/*
 * Checks the conversions against shapes whose answer is known: exact control points for lines,
 * planes and a revolved point, and distances from an axis or centre for cylinders, spheres and
 * tori. Orientation is checked by comparing the grid with its transpose, and refusals by weights,
 * radii and kinds that have no form. The round shapes are tested by distance because their circle
 * parameter is not an angle.
 */
#include "kernel/geometry/nurbs_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Half the square root of 2: the weight of the circle's corner control points and the factor in
// their weighted coordinates.
constexpr double kS = 0.7071067811865476;

using testing::expect_near;

RevolutedCurve revolved(Curve profile, bool orientation = true,
                        const Matrix4& m = Matrix4::identity()) {
  // The axis is the z axis through the origin, so the radius of a revolved point is simply
  // hypot(x, y).
  return RevolutedCurve{RevolutionSurface{std::move(profile), Revolution{{0, 0, 0}, {0, 0, 1}}}, m,
                        orientation};
}

TEST(CurveToNurbsTest, LinesAndSplinesLiftWithUnitWeights) {
  const auto line = curve_to_nurbs(Curve(Line<Point3>{{0, 0, 0}, {1, 2, 3}}));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->knot_vec(), KnotVec::from_vec({0, 0, 1, 1}));
  EXPECT_EQ(line->control_points(), (std::vector<Vector4>{{0, 0, 0, 1}, {1, 2, 3, 1}}));
  expect_near(line->evaluate(0.5), {0.5, 1, 1.5});

  const BsplineCurve<Point3> spline(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                    {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}});
  const Plane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The spline ends at z = 1, off the plane z = 0, so the equality holds only if the leader alone
  // decides the form.
  const auto leader = curve_to_nurbs(Curve(IntersectionCurve(plane, plane, Curve(spline))));
  ASSERT_TRUE(leader);
  EXPECT_EQ(*leader, bspline_curve_to_nurbs(spline));

  const ParameterCurve on_plane(UvCurve(Line<Point2>{{0, 0}, {1, 1}}), Surface(plane));
  EXPECT_FALSE(curve_to_nurbs(Curve(on_plane)));
  // The leader is followed first and only then refused, so wrapping a parameter curve does not
  // give it a form.
  EXPECT_FALSE(curve_to_nurbs(Curve(IntersectionCurve(plane, plane, Curve(on_plane)))));
}

TEST(RevolutionRowTest, RevolvesAboutTheAxisCounterClockwise) {
  const auto circle = unit_circle();
  const auto row = revolution_row({2, 0, 0, 1}, {0, 0, 0}, {0, 0, 1}, circle);
  ASSERT_TRUE(row);
  // Weighted coordinates: the second entry divides to (2, 2, 0), a corner of the square round the
  // circle of radius 2, while the first divides to a point on it. The last entry repeats the first
  // to close the turn.
  const std::vector<Vector4> expected = {{2, 0, 0, 1},   {2 * kS, 2 * kS, 0, kS},
                                         {0, 2, 0, 1},   {-2 * kS, 2 * kS, 0, kS},
                                         {-2, 0, 0, 1},  {-2 * kS, -2 * kS, 0, kS},
                                         {0, -2, 0, 1},  {2 * kS, -2 * kS, 0, kS},
                                         {2, 0, 0, 1}};
  ASSERT_EQ(row->size(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*row)[j][k], expected[j][k], 1e-15) << j;
  }

  // A point on the axis is repeated with the circle's weights.
  const auto apex = revolution_row({0, 0, 6, 2}, {0, 0, 0}, {0, 0, 1}, circle);
  ASSERT_TRUE(apex);
  for (std::size_t j = 0; j < 9; ++j) {
    EXPECT_EQ((*apex)[j], Vector4(0, 0, 6, 2) * circle.control_points()[j].w);
  }

  EXPECT_FALSE(revolution_row({1, 0, 0, 1e-7}, {0, 0, 0}, {0, 0, 1}, circle));
  // Here the weight is above the limit, although the point divides out to x = 500000.
  EXPECT_TRUE(revolution_row({1, 0, 0, 2e-6}, {0, 0, 0}, {0, 0, 1}, circle));
}

TEST(RevolutionToNurbsTest, CylinderRowsAndExchangedAxes) {
  const Curve segment(Line<Point3>{{1, 0, 0}, {1, 0, 1}});
  const auto set = revolution_to_nurbs_surface(revolved(segment));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->u_knot_vec(), KnotVec::from_vec({0, 0, 1, 1}));
  EXPECT_EQ(set->v_knot_vec(), unit_circle().knot_vec());
  EXPECT_EQ(set->n_u(), 2u);
  EXPECT_EQ(set->n_v(), 9u);
  EXPECT_EQ(set->control_point(0, 0), Vector4(1, 0, 0, 1));
  for (double u : {0.0, 0.3, 1.0}) {
    for (double v : {0.0, 0.1, 0.4, 0.8}) {
      // The segment runs from z = 0 to z = 1 with equal weights, so the height is u itself
      // whatever v is.
      const Point3 p = set->evaluate(u, v);
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
      EXPECT_NEAR(p.z, u, 1e-12);
    }
  }
  const auto cleared = revolution_to_nurbs_surface(revolved(segment, false));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->u_knot_vec(), set->v_knot_vec());
  EXPECT_EQ(cleared->n_u(), 9u);
  EXPECT_EQ(cleared->control_point(3, 1), set->control_point(1, 3));

  // The placement multiplies the homogeneous points.
  const Matrix4 m = Matrix4::mul(Matrix4::from_translation({0, 0, 5}), Matrix4::from_scale(2));
  const auto placed = revolution_to_nurbs_surface(revolved(segment, true, m));
  ASSERT_TRUE(placed);
  expect_near(placed->evaluate(0.5, 0.3), transform_point(m, set->evaluate(0.5, 0.3)));

  // The first profile weight is acceptable and only the second is too small, which is enough to
  // refuse the surface.
  const NurbsCurve<Vector4> light(KnotVec::from_vec({0, 0, 1, 1}), {{1, 0, 0, 1}, {1, 0, 0, 1e-7}});
  EXPECT_FALSE(revolution_to_nurbs_surface(revolved(Curve(light))));
}

TEST(SurfaceToNurbsTest, AnalyticSurfacesKeepTheirPoints) {
  const Plane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const auto flat = surface_to_nurbs(Surface(plane));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->control_points(),
            (std::vector<std::vector<Vector4>>{{{0, 0, 0, 1}, {0, 1, 0, 1}},
                                               {{1, 0, 0, 1}, {1, 1, 0, 1}}}));
  expect_near(flat->evaluate(0.25, 0.75), {0.25, 0.75, 0});

  // The scale is the same in every direction, so the shapes stay round: the sphere's radius 2
  // becomes 3, and the torus radii 3 and 1 become 4.5 and 1.5.
  const Matrix4 m = Matrix4::mul(Matrix4::from_translation({1, -2, 3}),
                                 Matrix4::mul(Matrix4::from_axis_angle({0, 1, 0}, 0.4),
                                              Matrix4::from_scale(1.5)));
  const Point3 center(0.5, 0.5, -1);
  const auto sphere = surface_to_nurbs(Surface(SphericalSurface{Sphere{center, 2}, m, true}));
  const auto torus =
      surface_to_nurbs(Surface(ToroidalSurface{Torus{center, 3, 1}, m, true}));
  ASSERT_TRUE(sphere);
  ASSERT_TRUE(torus);
  const Point3 placed_center = transform_point(m, center);
  const Vector3 axis = normalize(transform_vector(m, {0, 0, 1}));
  for (double u : {0.0, 0.2, 0.55, 0.9}) {
    for (double v : {0.05, 0.3, 0.7, 1.0}) {
      EXPECT_NEAR(distance(sphere->evaluate(u, v), placed_center), 3.0, 1e-12);
      // On the torus: the tube's distance from the circle of radius R.
      const Vector3 d = torus->evaluate(u, v) - placed_center;
      const double height = dot(d, axis);
      // Removing the height part leaves the distance from the torus axis; at the outermost points
      // ring is 6 and height 0, giving hypot(1.5, 0) = 1.5.
      const double ring = magnitude(d - axis * height);
      EXPECT_NEAR(std::hypot(ring - 4.5, height), 1.5, 1e-12);
    }
  }
  const auto cleared = surface_to_nurbs(Surface(ToroidalSurface{Torus{center, 3, 1}, m, false}));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->u_knot_vec(), torus->v_knot_vec());
  EXPECT_EQ(cleared->control_point(2, 5), torus->control_point(5, 2));

  EXPECT_FALSE(surface_to_nurbs(Surface(SphericalSurface{Sphere{center, 0}, m, true})));
  // Refused by its type alone, so an empty mesh is enough.
  EXPECT_FALSE(surface_to_nurbs(Surface(TsplineSurface(Tmesh(std::vector<TmeshControlPointHandle>{})))));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
