#include "kernel/geometry/analytic_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;

using Rows = std::vector<std::vector<Vector4>>;

Rows weighted(const std::vector<std::vector<Point3>>& points, double w = 1.0) {
  Rows rows;
  for (const auto& row : points) {
    rows.emplace_back();
    for (const Point3& p : row) rows.back().push_back(core::to_homogeneous(p, w));
  }
  return rows;
}

NurbsSurface bezier_patch(const Rows& rows) {
  return NurbsSurface(KnotVec::bezier_knots(rows.size() - 1),
                      KnotVec::bezier_knots(rows[0].size() - 1), rows);
}

Vector3 unit_normal(const Plane& p) { return normalize(cross(p.p - p.o, p.q - p.o)); }

// ---------------------------------------------------------------- planes

TEST(AnalyticSurfaceFromNurbs, PlanarPatchIsAPlaneOrientedLikeTheSurface) {
  // A tilted bilinear patch: u along +x, v along +y, so S_u × S_v points up.
  const std::vector<std::vector<Point3>> grid = {{{1, 1, 0}, {1, 3, 1}}, {{4, 1, 0}, {4, 3, 1}}};
  const auto up = analytic_surface_from_nurbs(bezier_patch(weighted(grid)));
  ASSERT_TRUE(up && std::holds_alternative<Plane>(*up));
  const Plane& a = std::get<Plane>(*up);
  EXPECT_EQ(a.o, Point3(1, 1, 0));
  EXPECT_GT(unit_normal(a).z, 0.5);

  // Rows reversed: u runs along −x and the normal flips.
  const std::vector<std::vector<Point3>> reversed = {grid[1], grid[0]};
  const auto down = analytic_surface_from_nurbs(bezier_patch(weighted(reversed)));
  ASSERT_TRUE(down && std::holds_alternative<Plane>(*down));
  const Plane& b = std::get<Plane>(*down);
  EXPECT_EQ(b.o, Point3(4, 1, 0));
  expect_near(unit_normal(b), unit_normal(a) * -1.0, 1e-15, "flipped");
}

TEST(AnalyticSurfaceFromNurbs, UnusableWeightOrCancellingNormalsGiveNothing) {
  Rows rows = weighted({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  rows[1][1] = Vector4(1e-7, 1e-7, 0, 1e-7);  // (1, 1, 0) with a weight near zero
  EXPECT_FALSE(analytic_surface_from_nurbs(bezier_patch(rows)));

  // Coplanar control points, but constant along u (degree 0, equal rows):
  // S_u vanishes and the sampled normals sum to zero.
  const std::vector<Point3> row = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const NurbsSurface flat(KnotVec::from_vec({0, 0.5, 1}), KnotVec::bezier_knots(2),
                          weighted({row, row}));
  EXPECT_FALSE(analytic_surface_from_nurbs(flat));
}

// ------------------------------------------------------------ extrusions

// A unit circle swept along (0, 0, 2) as a degree-1 direction v.
NurbsSurface cylinder() {
  const auto circle = unit_circle();
  Rows rows;
  for (const Vector4& h : circle.control_points())
    rows.push_back({h, h + Vector4(0, 0, 2, 0) * h.w});
  return NurbsSurface(circle.knot_vec(), KnotVec::from_vec({0, 0, 1, 1}), rows);
}

TEST(AnalyticSurfaceFromNurbs, CylinderIsAnExtrusionInEitherParameterOrder) {
  for (const bool swap : {false, true}) {
    NurbsSurface s = cylinder();
    if (swap) s.swap_axes();
    const auto a = analytic_surface_from_nurbs(s);
    ASSERT_TRUE(a && std::holds_alternative<Extrusion>(*a)) << swap;
    const auto& e = std::get<Extrusion>(*a);
    EXPECT_EQ(e.swapped, swap);
    EXPECT_EQ(e.orientation, !swap);
    expect_near(e.vector, {0, 0, 2}, 1e-15, "vector");
    EXPECT_EQ(e.curve, unit_circle());
    EXPECT_EQ(e.curve_range, (std::pair<double, double>{0, 1}));
    EXPECT_EQ(e.sweep_range, (std::pair<double, double>{0, 1}));
  }
}

TEST(AnalyticSurfaceFromNurbs, RowsWithDifferentWeightsAreNoExtrusion) {
  NurbsSurface s = cylinder();
  Rows rows = s.control_points();
  const Vector4 h = rows[2][1];
  rows[2][1] = h * ((h.w + 2e-8) / h.w);  // same point, weight off by 2e-8
  EXPECT_FALSE(analytic_surface_from_nurbs(NurbsSurface(s.u_knot_vec(), s.v_knot_vec(), rows)));
}

// ------------------------------------------------------- revolved spheres

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The meridian at v = 0 of the NURBS sphere: the half circle in the plane
// y = center.y from the top through +x to the bottom.
NurbsCurve<Vector4> meridian(const Sphere& s) {
  return nurbs_surface_from_sphere(s)->column_curve(0);
}

TEST(RevolvedSpherePatch, MeridianRevolvedAboutItsDiameterIsTheSphere) {
  const Sphere sphere{{1, -2, 3}, 2.5};
  // Any point of the axis serves as its origin, and any length as its axis.
  const auto patch = revolved_sphere_patch(meridian(sphere), {1, -2, -7}, {0, 0, 3});
  ASSERT_TRUE(patch);
  EXPECT_NEAR(distance(patch->center, sphere.center), 0.0, 1e-13);
  EXPECT_NEAR(patch->radius, 2.5, 1e-13);
  expect_near(patch->axis, {0, 0, 1}, 1e-15, "axis");
  expect_near(patch->reference, {1, 0, 0}, 1e-13, "reference");
  EXPECT_EQ(patch->u_range, (std::pair<double, double>{0, 1}));
  EXPECT_EQ(patch->v_range.first, 0.0);
  EXPECT_EQ(patch->v_range.second, kTwoPi);
}

TEST(RevolvedSpherePatch, ProfilesOffTheSphereAreRefused) {
  const Sphere sphere{{1, -2, 3}, 2.5};
  auto bumped = meridian(sphere);
  bumped.non_rationalized_mut().control_point_mut(1) += Vector4(1e-4, 0, 0, 0);
  EXPECT_FALSE(revolved_sphere_patch(bumped, {1, -2, 0}, {0, 0, 1}));

  // The meridian revolved about a parallel axis that misses its centre.
  EXPECT_FALSE(revolved_sphere_patch(meridian(sphere), {1.5, -2, 0}, {0, 0, 1}));

  // A straight segment revolved: a cylinder.
  const NurbsCurve<Vector4> segment(KnotVec::bezier_knots(1), {{1, 0, 0, 1}, {1, 0, 1, 1}});
  EXPECT_FALSE(revolved_sphere_patch(segment, {0, 0, 0}, {0, 0, 1}));
}

TEST(TransformedSpherePatch, SimilaritiesKeepTheSphereAndStretchesDoNot) {
  const auto local = *revolved_sphere_patch(meridian({{0, 0, 0}, 1.5}), {0, 0, 0}, {0, 0, 1});

  const Matrix4 similarity =
      Matrix4::mul(Matrix4::from_translation({1, 2, 3}),
                   Matrix4::mul(Matrix4::from_axis_angle(normalize(Vector3(1, 1, 0)), 0.7),
                                Matrix4::from_scale(2.0)));
  const auto placed = transformed_sphere_patch(local, similarity);
  ASSERT_TRUE(placed);
  EXPECT_NEAR(distance(placed->center, {1, 2, 3}), 0.0, 1e-13);
  EXPECT_NEAR(placed->radius, 3.0, 1e-13);
  expect_near(placed->axis, transform_vector(similarity, local.axis) / 2.0, 1e-13, "axis");
  EXPECT_NEAR(magnitude(placed->reference), 1.0, 1e-15);

  // Stretching across the axis or along it makes a spheroid.
  EXPECT_FALSE(transformed_sphere_patch(local, Matrix4::from_nonuniform_scale(2, 1, 1)));
  EXPECT_FALSE(transformed_sphere_patch(local, Matrix4::from_nonuniform_scale(1, 1, 2)));
}

TEST(SphericalPatch, MakeNormalisesOnlyTheReference) {
  const auto p = SphericalPatch::make({0, 1}, {0, kTwoPi}, {1, 2, 3}, 4, {0, 0, 5}, {3, 4, 0});
  EXPECT_EQ(p.axis, Vector3(0, 0, 5));
  EXPECT_EQ(p.reference, Vector3(0.6, 0.8, 0));
  EXPECT_EQ(p.radius, 4.0);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
