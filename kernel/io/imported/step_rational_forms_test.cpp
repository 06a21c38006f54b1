/*
 * Checks the rational forms in two ways: by exact control points and knots where the construction
 * fixes them, and by evaluated points that must satisfy the equation of the shape where only the
 * geometry matters. Placed shapes are first taken back through the inverse placement, so the
 * equations can be written in local coordinates. Inputs without a form are tested for an empty
 * result. The curve and surface builders come from the shared fixtures, and each test stands
 * alone.
 */
#include "kernel/io/imported/step_rational_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/io/imported/testing/step_test_fixtures.hpp"

namespace vantorel::kernel::io {
namespace {

using namespace step_testing;

TEST(StepRationalFormsTest, ExtrusionRowsAreTheProfileAndTheMovedProfile) {
  const auto line = nurbs_surface_from_extrusion(line_curve({0, 0, 0}, {1, 0, 0}), {0, 0, 2});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->u_knot_vec(), KnotVec::from_vec({0, 0, 1, 1}));
  EXPECT_EQ(line->v_knot_vec(), KnotVec::from_vec({0, 0, 1, 1}));
  EXPECT_EQ(line->control_points(),
            (std::vector<std::vector<Vector4>>{{{0, 0, 0, 1}, {0, 0, 2, 1}},
                                               {{1, 0, 0, 1}, {1, 0, 2, 1}}}));

  // The first point is (1, 0, 0) with weight 2, the second (0, 1, 0) with weight 1. Unequal
  // weights are needed here, since with weight 1 a shift that ignored the weight would look right.
  const sg::Curve weighted(NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 1, 1}),
                                               {{2, 0, 0, 2}, {0, 1, 0, 1}}));
  const auto rational = nurbs_surface_from_extrusion(weighted, {0, 0, 1});
  ASSERT_TRUE(rational);
  // Row 0 is the first profile point and column 1 its moved copy: z = 0 + 2 · 1 · 1 = 2, which the
  // division by the weight 2 turns into 1 in the evaluation below.
  EXPECT_EQ(rational->control_point(0, 1), Vector4(2, 0, 2, 2));
  expect_near(rational->evaluate(0, 1), {1, 0, 1});
}

TEST(StepRationalFormsTest, AWidenedExtrusionKeepsTheFilesParameterOverItsSpan) {
  // A unit sweep whose faces lie 15 down: v runs over [-15, 0] as in the
  // file's pcurves; a span that is empty or not finite has no form.
  const sg::Curve weighted(NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 1, 1}),
                                               {{2, 0, 0, 2}, {0, 1, 0, 1}}));
  const auto widened = nurbs_surface_from_extrusion(weighted, {0, 0, 1}, {-15, 0});
  ASSERT_TRUE(widened);
  EXPECT_EQ(widened->v_knot_vec(), KnotVec::from_vec({-15, -15, 0, 0}));
  expect_near(widened->evaluate(0, -15), {1, 0, -15});
  // u = 1 selects the profile's end (0, 1, 0), and v = -7.5 moves it by -7.5 times the direction.
  expect_near(widened->evaluate(1, -7.5), {0, 1, -7.5});
  // v = 0 ends the widened span and starts the plain one, so both must give the same profile
  // point. At u = 0.5 the two weights mix, which also compares the rational part.
  expect_near(widened->evaluate(0.5, 0),
              nurbs_surface_from_extrusion(weighted, {0, 0, 1})->evaluate(0.5, 0));
  // The first two spans are finite but not increasing, one empty and one descending; the third
  // increases but has no finite end.
  for (const std::pair<double, double>& span :
       {std::pair{0.0, 0.0}, {1.0, -1.0}, {0.0, std::numeric_limits<double>::infinity()}})
    EXPECT_FALSE(nurbs_surface_from_extrusion(weighted, {0, 0, 1}, span));
}

TEST(StepRationalFormsTest, EllipseArcsArePlacedAndReversed) {
  // Turns the unit circle into the ellipse with half-axes 2 along x and 3 along y, the 4 and 9 in
  // the equation below.
  const Matrix4 stretch = Matrix4::from_nonuniform_scale(2, 3, 1);
  const auto quarter = nurbs_curve_from_step(conic_curve(sg::ConicKind::Ellipse, 0, kPi / 2, true, stretch));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->degree(), 2u);
  expect_near(quarter->evaluate(0), {2, 0, 0});
  // The form runs over 0 to 1 and not over the angle 0 to π/2, so the points between the ends are
  // checked by the ellipse equation instead of by cosine and sine.
  expect_near(quarter->evaluate(1), {0, 3, 0});
  for (double t : {0.1, 0.35, 0.5, 0.8}) {
    const Point3 p = quarter->evaluate(t);
    EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y / 9, 1.0, 1e-12);
    // The equation alone would also hold for an arc taking the long way round; the signs of x and
    // y keep it in the first quadrant. The small negative bound allows for rounding.
    EXPECT_GT(p.x, -1e-12);
    EXPECT_GT(p.y, -1e-12);
  }
  const auto backwards =
      nurbs_curve_from_step(conic_curve(sg::ConicKind::Ellipse, 0, kPi / 2, false, stretch));
  ASSERT_TRUE(backwards);
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    // Same points in the opposite order: t = 0.2 on the reversed arc is t = 0.8 on the forward
    // one.
    expect_near(backwards->evaluate(t), quarter->evaluate(1 - t));
  }
  // A translation is scaled by each homogeneous point's weight.
  const Matrix4 moved = Matrix4::from_translation({5, 0, 0});
  // A point of weight w must gain 5w in x to move by 5 after the division. Were it to gain a plain
  // 5, points with a weight other than 1 would land elsewhere and the distance to the new centre
  // would no longer be 1.
  const auto full = nurbs_curve_from_step(conic_curve(sg::ConicKind::Ellipse, 0, 2 * kPi, true, moved));
  ASSERT_TRUE(full);
  for (double t : {0.0, 0.3, 0.6}) EXPECT_NEAR(distance(full->evaluate(t), Point3(5, 0, 0)), 1, 1e-12);
}

TEST(StepRationalFormsTest, KindsWithoutARationalForm) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const sg::Curve polyline(Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}}});
  // The intersection curve is refused because of its leader: the wrapper is followed to the
  // polyline, which has no form. The last range, 1e6·π, is finite but two million quarter turns
  // long.
  const std::vector<sg::Curve> none = {
      polyline,
      conic_curve(sg::ConicKind::Hyperbola, -1, 1, true),
      conic_curve(sg::ConicKind::Parabola, -1, 1, true),
      sg::Curve(sg::StepParameterCurve(UvCurve(Line<Point2>{{0, 0}, {1, 0}}), plane_surface())),
      sg::Curve(sg::IntersectionCurve(plane_surface(), plane_surface(), polyline)),
      // Ranges that the rational arc cannot be built for.
      conic_curve(sg::ConicKind::Ellipse, 0, kInf, true),
      conic_curve(sg::ConicKind::Ellipse, std::nan(""), 1, true),
      conic_curve(sg::ConicKind::Ellipse, 0, 1e6 * kPi, true),
  };
  for (const sg::Curve& c : none) EXPECT_FALSE(nurbs_curve_from_step(c)) << c.kind_label();
  // The extrusion has no form because its profile has none; direction and span are valid.
  EXPECT_FALSE(nurbs_surface_from_extrusion(polyline, {0, 0, 1}));
}

TEST(StepRationalFormsTest, WrappedCurvesTakeTheFormOfTheCurveInside) {
  const sg::Curve inner = line_curve({0, 0, 0}, {1, 2, 3});
  // Two wrappers deep, so the search has to take more than one step to reach the line.
  const sg::Curve wrapped(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Surface,
                                           sg::Curve(sg::IntersectionCurve(plane_surface(),
                                                                           plane_surface(), inner)),
                                           {}, sg::PreferredSurfaceCurveRepresentation::Curve3D));
  EXPECT_EQ(nurbs_curve_from_step(wrapped), nurbs_curve_from_step(inner));
}

TEST(StepRationalFormsTest, RevolutionLiesOnTheRevolvedShape) {
  // A slanted segment about z: a cone with radius 1 + z.
  const Matrix4 m = placement();
  const auto cone = nurbs_surface_from_step(revolution_surface(line_curve({1, 0, 0}, {2, 0, 1}), true, m));
  ASSERT_TRUE(cone);
  const auto inverse = m.inverse();
  ASSERT_TRUE(inverse);
  for (double u : {0.0, 0.4, 1.0}) {
    for (double v : {0.0, 0.15, 0.5, 0.85}) {
      const Point3 local = transform_point(*inverse, cone->evaluate(u, v));
      // u runs along the segment and v around the axis. At u = 0.4 the local height is 0.4 and the
      // radius 1.4, whatever v is.
      EXPECT_NEAR(std::hypot(local.x, local.y), 1 + local.z, 1e-12);
      EXPECT_NEAR(local.z, u, 1e-12);
    }
  }
  const auto cleared = nurbs_surface_from_step(revolution_surface(line_curve({1, 0, 0}, {2, 0, 1}), false, m));
  ASSERT_TRUE(cleared);
  // A cleared orientation exchanges the two parameter directions, which turns the normal round, so
  // the knot vectors change places.
  EXPECT_EQ(cleared->u_knot_vec(), cone->v_knot_vec());
  EXPECT_EQ(cleared->v_knot_vec(), cone->u_knot_vec());

  // Both profiles are copied as they are by nurbs_curve_from_step, so it is the revolution builder
  // that refuses the weight 1e-7 and accepts 2e-6.
  const sg::Curve light(NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 1, 1}), {{1, 0, 0, 1}, {2, 0, 0, 1e-7}}));
  EXPECT_FALSE(nurbs_surface_from_step(revolution_surface(light, true)));
  const sg::Curve heavy(NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 1, 1}), {{1, 0, 0, 1}, {2e-6, 0, 0, 2e-6}}));
  EXPECT_TRUE(nurbs_surface_from_step(revolution_surface(heavy, true)));
}

TEST(StepRationalFormsTest, SplineSurfacesAndAnalyticShapes) {
  // Different counts in u and v, so that exchanged directions would show up.
  const auto grid = bspline_grid(4, 5);
  const auto lifted = nurbs_surface_from_step(sg::Surface(grid));
  ASSERT_TRUE(lifted);
  EXPECT_EQ(lifted->knot_vecs(), grid.knot_vecs());
  ASSERT_EQ(lifted->n_u(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(lifted->control_points()[i].size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
      // Lifting a plain control point only appends the weight 1.
      EXPECT_EQ(lifted->control_point(i, j), core::to_homogeneous(grid.control_point(i, j)));
    }
  }

  const Matrix4 m = placement();
  const auto sphere = nurbs_surface_from_step(sphere_surface(2, true, m));
  const auto torus = nurbs_surface_from_step(torus_surface(3, 1, false, m));
  ASSERT_TRUE(sphere);
  ASSERT_TRUE(torus);
  const auto inverse = *m.inverse();
  for (double u : {0.0, 0.3, 0.75}) {
    for (double v : {0.1, 0.5, 0.9}) {
      EXPECT_NEAR(distance(transform_point(inverse, sphere->evaluate(u, v)), kCenter), 2, 1e-12);
      const Vector3 d = transform_point(inverse, torus->evaluate(u, v)) - kCenter;
      // The distance from the axis less 3 and the height d.z are the legs of a right triangle
      // whose hypotenuse is the tube radius 1. This holds for either orientation, so the cleared
      // one needs no special case.
      EXPECT_NEAR(std::hypot(std::hypot(d.x, d.y) - 3, d.z), 1, 1e-12);
    }
  }
  // The radius lies exactly on the limit, which still counts as too small.
  EXPECT_FALSE(nurbs_surface_from_step(sphere_surface(1e-6, true)));
  EXPECT_FALSE(nurbs_surface_from_step(torus_surface(3, std::numeric_limits<double>::infinity(), true)));
}

}  // namespace
}  // namespace vantorel::kernel::io
