/*
 * Builds imported curves and surfaces from fixtures, runs them through the three conversions and
 * the stand-alone checks, and compares the results with the imported geometry or with the expected
 * refusal. Inputs that should convert mostly go through surface_of and curve_of, and the model is
 * then evaluated beside its source. Inputs that should be refused go through surface_error and
 * curve_error when the text matters, or through error() directly when the GeometryError matters.
 * The later tests use new_unchecked to build splines whose knots, weights or grids break the
 * rules, so that the conversion is what meets them.
 */
#include "kernel/io/imported/step_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/io/imported/testing/step_test_fixtures.hpp"

namespace vantorel::kernel::io {
namespace {

using namespace step_testing;
namespace g = geometry;
using g::GeometryError;

// For inputs expected to convert. EXPECT is used because a gtest ASSERT cannot stand in a function
// that returns a value, so a refusal is logged with its text but does not end the function.
g::Surface surface_of(const sg::Surface& s) {
  auto converted = try_surface_from_step(s);
  EXPECT_TRUE(converted) << (converted ? "" : converted.error().message);
  return std::move(converted).value();
}

g::Curve curve_of(const sg::Curve& c) {
  auto converted = try_curve_from_step(c);
  EXPECT_TRUE(converted) << (converted ? "" : converted.error().message);
  return std::move(converted).value();
}

// An unexpected success yields the marker "<converted>", which equals none of the refusal texts,
// so a comparison fails with a readable difference and error() is never called on a success.
std::string surface_error(const sg::Surface& s) {
  auto converted = try_surface_from_step(s);
  return converted ? "<converted>" : converted.error().message;
}

std::string curve_error(const sg::Curve& c) {
  auto converted = try_curve_from_step(c);
  return converted ? "<converted>" : converted.error().message;
}

// Entity kind and preferred representation are fixed here, so the tests vary just the space curve
// and the list of entries. The order of the entries matters: the first two supply the surfaces of
// the result.
sg::Curve surface_curve(sg::Curve space, std::vector<sg::AssociatedGeometry> entries) {
  return sg::Curve(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Surface, std::move(space),
                                    std::move(entries),
                                    sg::PreferredSurfaceCurveRepresentation::Curve3D));
}

TEST(StepConversionTest, AnalyticSurfacesKeepTheirPoints) {
  const Matrix4 m = placement();
  // The imported sphere runs (longitude, latitude), the model sphere (polar
  // angle, azimuth).
  const sg::Surface sphere = sphere_surface(2, true, m);
  const g::Surface model_sphere = surface_of(sphere);
  ASSERT_TRUE(std::holds_alternative<g::SphericalSurface>(model_sphere.kind));
  const sg::Surface torus = torus_surface(3, 1, false, m);
  const g::Surface model_torus = surface_of(torus);
  ASSERT_TRUE(std::holds_alternative<g::ToroidalSurface>(model_torus.kind));
  // The profile runs parallel to the axis at distance 1. The same placement m is used for all four
  // surfaces, so a conversion that dropped it would show up as displaced points.
  const sg::Surface cylinder = cylinder_surface({1, 0, 0}, {1, 0, 2}, {0, 0, 1}, true, m);
  const g::Surface model_cylinder = surface_of(cylinder);
  ASSERT_TRUE(std::holds_alternative<g::RevolutedCurve>(model_cylinder.kind));
  // The axis (0, 1, 1) has length √2, so the check for unit length below can pass only if the
  // conversion divides by it.
  const sg::Surface cone = cylinder_surface({1, 0, 0}, {2, 1, 3}, {0, 1, 1}, false, m);
  const g::Surface model_cone = surface_of(cone);

  for (double u : {0.0, 0.3, 0.9}) {
    for (double v : {-1.2, 0.0, 0.4, 1.1}) {
      // The arguments swap places and latitude becomes polar angle: v = 0 gives π/2, and v = -1.2
      // gives about 2.77. Every v used lies strictly between -π/2 and π/2, so the polar angle
      // stays between 0 and π.
      expect_near(model_sphere.evaluate(kPi / 2 - v, u), sphere.evaluate(u, v));
      expect_near(model_torus.evaluate(u, v), torus.evaluate(u, v));
      expect_near(model_cylinder.evaluate(u, v), cylinder.evaluate(u, v));
    }
  }
  // A non-unit axis: the model's is normalised, the points are those of the
  // unit axis.
  const auto& revolved = std::get<g::RevolutedCurve>(model_cone.kind);
  EXPECT_NEAR(core::magnitude(revolved.entity.revolution.axis), 1.0, 1e-15);
  const sg::Surface unit_cone =
      cylinder_surface({1, 0, 0}, {2, 1, 3}, core::normalize(Vector3(0, 1, 1)), false, m);
  for (double u : {0.5, 2.0}) {
    for (double v : {0.0, 0.7}) expect_near(model_cone.evaluate(u, v), unit_cone.evaluate(u, v));
  }
}

TEST(StepConversionTest, SweptAndSplineSurfacesBecomeRational) {
  // Seven knots for four points make degree 7 - 4 - 1 = 2, with one inner knot at 0.5. The samples
  // 0.25 and 0.6 below fall on either side of it, so both spans are compared.
  const sg::Curve profile(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0.5, 1, 1, 1}),
                                               {{0, 0, 0}, {1, 2, 0}, {2, 1, 1}, {3, 0, 0}}));
  const sg::Surface extrusion = extrusion_surface(profile, {0, 0.5, 2});
  const g::Surface model = surface_of(extrusion);
  ASSERT_TRUE(std::holds_alternative<g::NurbsSurface>(model.kind));
  for (double u : {0.0, 0.25, 0.6, 1.0}) {
    for (double v : {0.0, 0.5, 1.0}) expect_near(model.evaluate(u, v), extrusion.evaluate(u, v));
  }

  // The revolution's angle runs with the rational circle; its quarter
  // points are the angles 0, π/2, π.
  const sg::Surface revolution = revolution_surface(profile, true, placement());
  const g::Surface revolved = surface_of(revolution);
  // Only quarter turns are compared because a rational circle is not traversed at constant angular
  // speed: fraction 0.25 is exactly π/2, but a fraction such as 0.1 need not be 0.2π.
  for (double u : {0.0, 0.4, 1.0}) {
    for (const auto& [fraction, angle] : {std::pair(0.0, 0.0), {0.25, kPi / 2}, {0.5, kPi}}) {
      expect_near(revolved.evaluate(u, fraction), revolution.evaluate(u, angle));
    }
  }

  const auto bicubic = bspline_grid(5, 4);
  const g::Surface lifted = surface_of(sg::Surface(bicubic));
  const auto& nurbs = std::get<g::NurbsSurface>(lifted.kind);
  // Exact equality is intended: lifting a polynomial spline to rational form appends the weight 1
  // to each point and leaves the knots alone, so there is no rounding to allow for.
  EXPECT_EQ(nurbs.knot_vecs(), bicubic.knot_vecs());
  for (const auto& row : nurbs.control_points()) {
    for (const Vector4& p : row) EXPECT_EQ(p.w, 1.0);
  }
}

TEST(StepConversionTest, RadiusTestsAreStrictAndFinite) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // A radius equal to the limit is refused and 2e-6 is accepted, which pins the comparison as
  // strictly greater.
  EXPECT_EQ(surface_error(sphere_surface(1e-6, true)), kStepSurfaceNotRepresentable);
  EXPECT_TRUE(std::holds_alternative<g::SphericalSurface>(surface_of(sphere_surface(2e-6, true)).kind));
  EXPECT_EQ(surface_error(sphere_surface(std::nan(""), true)), kStepSurfaceNotRepresentable);
  // Infinity would pass a bare "greater than 1e-6" test, so this case needs the separate demand
  // for a finite radius. It sits in the second radius while the first is sound, and the next case
  // puts the bad value in the first.
  EXPECT_EQ(surface_error(torus_surface(3, kInf, true)), kStepSurfaceNotRepresentable);
  EXPECT_EQ(surface_error(torus_surface(0, 1, true)), kStepSurfaceNotRepresentable);
  // The profile is what has no rational form, yet the text is the surface's, because the refusal
  // is reported for the kind of geometry the caller asked to convert.
  EXPECT_EQ(surface_error(extrusion_surface(conic_curve(sg::ConicKind::Parabola, 0, 1, true),
                                            {0, 0, 1})),
            kStepSurfaceNotRepresentable);
}

TEST(StepConversionTest, CurveKinds) {
  const sg::Curve full_circle = conic_curve(sg::ConicKind::Ellipse, 0, 2 * kPi, true);
  const g::Curve circle = curve_of(full_circle);
  ASSERT_TRUE(std::holds_alternative<NurbsCurve<Vector4>>(circle.kind));
  // Only the distance from the centre is tested. The rational circle has its own parameter, so its
  // points are not compared with the conic at equal t.
  for (double t : {0.0, 0.3, 0.77}) EXPECT_NEAR(core::distance(circle.evaluate(t), Point3()), 1, 1e-12);

  EXPECT_EQ(curve_error(conic_curve(sg::ConicKind::Hyperbola, -1, 1, true)),
            kStepCurveNotRepresentable);
  EXPECT_EQ(curve_error(sg::Curve(Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}}})),
            kStepCurveNotRepresentable);

  const sg::Curve on_sphere(sg::StepParameterCurve(UvCurve(Line<Point2>{{0, 0}, {1, 0.5}}),
                                                   sphere_surface(1e-7, true)));
  // The radius 1e-7 is below the limit, so the surface under the parameter curve is refused and
  // its text reaches the caller unchanged, even though a curve was asked for.
  EXPECT_EQ(curve_error(on_sphere), kStepSurfaceNotRepresentable);
  const sg::Curve on_plane(sg::StepParameterCurve(UvCurve(Line<Point2>{{0, 0}, {1, 0.5}}),
                                                  plane_surface()));
  const g::Curve parameter = curve_of(on_plane);
  // At 0.5 the pcurve is at (0.5, 0.25), so this compares the plane's point there in both forms
  // and shows that the pcurve and the surface still fit together.
  expect_near(parameter.evaluate(0.5), on_plane.evaluate(0.5));

  // The leader fails after both surfaces were converted.
  const sg::Curve polyline_leader(sg::IntersectionCurve(
      plane_surface(), sphere_surface(2, true), sg::Curve(Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}}})));
  EXPECT_EQ(curve_error(polyline_leader), kStepCurveNotRepresentable);
  const sg::Curve bad_surface(
      sg::IntersectionCurve(plane_surface(), sphere_surface(0, true), line_curve({0, 0, 0}, {1, 0, 0})));
  // Here the leader is a sound line and the second surface has radius 0, so the surface's text
  // shows which part was refused.
  EXPECT_EQ(curve_error(bad_surface), kStepSurfaceNotRepresentable);
}

TEST(StepConversionTest, SurfaceCurvesBecomeIntersectionCurvesWithMatchingBoundaries) {
  // A B-spline is used for a straight segment so that its kind can be recognised later, both when
  // it stands alone and as the leader.
  const sg::Curve space(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 1, 1}), {{0, 0, 0}, {1, 0, 0}}));
  // One entry: just the space curve.
  const g::Curve alone = curve_of(surface_curve(space, {sg::AssociatedGeometry(
                                                           UvCurve(Line<Point2>{{0, 0}, {1, 0}}),
                                                           plane_surface())}));
  EXPECT_TRUE(std::holds_alternative<BsplineCurve<Point3>>(alone.kind));

  // The x axis lies on the plane z = 0 (u along x) and on the plane y = 0
  // (o, p = x, q = z), where the second pcurve is wrong.
  const sg::Surface ground = plane_surface();
  // With o at the origin, p on x and q on z, the parameters (u, v) map to (u, 0, v). along_u
  // therefore traces the space curve, while along_v climbs the z axis and meets it only at the
  // origin.
  const sg::Surface wall = plane_surface({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  const UvCurve along_u(Line<Point2>{{0, 0}, {1, 0}});
  const UvCurve along_v(Line<Point2>{{0, 0}, {0, 1}});
  const g::Curve two = curve_of(surface_curve(
      space, {sg::AssociatedGeometry(along_u, ground), sg::AssociatedGeometry(along_v, wall)}));
  const auto& intersection = std::get<g::IntersectionCurve>(two.kind);
  ASSERT_TRUE(intersection.boundary0);
  EXPECT_EQ(intersection.boundary0->curve, along_u);
  EXPECT_FALSE(intersection.boundary1);
  EXPECT_TRUE(std::holds_alternative<BsplineCurve<Point3>>(intersection.leader->kind));
  // The surfaces keep the order of the entries, so surface1 must be the wall. It stays in the
  // result even though its pcurve was rejected.
  EXPECT_EQ(std::get<Plane>(intersection.surface1->kind), std::get<Plane>(std::get<sg::ElementarySurface>(wall.kind).kind));

  // The number of entries decides the kind of the result, not the number of pcurves: two entries
  // without any pcurve still give an IntersectionCurve, with both boundaries empty.
  const g::Curve bare = curve_of(surface_curve(
      space, {sg::AssociatedGeometry(std::nullopt, ground), sg::AssociatedGeometry(std::nullopt, wall)}));
  EXPECT_FALSE(std::get<g::IntersectionCurve>(bare.kind).boundary0);
  EXPECT_FALSE(std::get<g::IntersectionCurve>(bare.kind).boundary1);

  // A third entry is never a surface of the result, but its pcurve can be
  // the boundary on the second surface.
  const g::Curve third = curve_of(surface_curve(
      space, {sg::AssociatedGeometry(std::nullopt, ground), sg::AssociatedGeometry(std::nullopt, wall),
              sg::AssociatedGeometry(along_u, wall)}));
  const auto& with_third = std::get<g::IntersectionCurve>(third.kind);
  // along_u would trace the same segment on the ground too, but its entry names the wall, so it
  // cannot serve as the boundary on the first surface.
  EXPECT_FALSE(with_third.boundary0);
  ASSERT_TRUE(with_third.boundary1);
  EXPECT_EQ(with_third.boundary1->curve, along_u);
}

TEST(StepConversionTest, MalformedSplinesFromFilesAreRefused) {
  // Calls error() without testing for success first, so pass it only input that must be refused.
  const auto refused = [](const sg::Curve& c) { return try_curve_from_step(c).error(); };
  const sg::Curve short_knots(BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({0, 1}),
                                                                  {{0, 0, 0}, {1, 0, 0}}));
  // Two knots for two points: the count must exceed the number of points. The error carries the
  // knot count first, then the point count.
  EXPECT_EQ(refused(short_knots).geometry_error, GeometryError::TooShortKnotVector(2, 2));
  EXPECT_EQ(refused(short_knots).message,
            "The knot vector must be more than the control points.\nthe length of knot_vec: "
            "2\nthe number of control points: 2");

  // 400 knots for two points imply degree 400 - 2 - 1 = 397. The values are sorted and span 0 to
  // 1, so the degree is the only thing left to refuse.
  std::vector<double> long_knots(200, 0.0);
  long_knots.insert(long_knots.end(), 200, 1.0);
  const sg::Curve absurd_degree(NurbsCurve<Vector4>::new_unchecked(
      KnotVec::from_vec(long_knots), {{0, 0, 0, 1}, {1, 0, 0, 1}}));
  EXPECT_EQ(refused(absurd_degree).geometry_error, GeometryError::TooLargeDegree(400, 397));

  // Knot vectors refuse NaN themselves; should one still carry it, the
  // conversion refuses it as unsorted.
  std::vector<double> nan_knots = {0, 0, std::nan(""), 1};
  if (auto with_nan = KnotVec::try_from_vec(nan_knots)) {
    // The spline is wrapped in an extrusion, so this also shows that the check descends into
    // profiles.
    const sg::Curve nan_profile(BsplineCurve<Point3>::new_unchecked(
        std::move(with_nan).value(), {{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(
        try_surface_from_step(extrusion_surface(nan_profile, {0, 0, 1})).error().geometry_error,
        GeometryError::NotSortedVector());
  }

  // Both knot vectors suit a 2 by 2 grid of degree 1, but the second row has one point, so the
  // uneven rows are the only reason for refusal.
  const auto irregular = BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
      {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}}});
  EXPECT_EQ(try_surface_from_step(sg::Surface(irregular)).error().geometry_error,
            GeometryError::IrregularControlPoints());

  // A bad pcurve anywhere in a surface curve's list is refused before any
  // lookup evaluates it.
  const sg::Curve space = line_curve({0, 0, 0}, {1, 0, 0});
  // The empty pcurve goes into the third entry, whose surface is never part of the result, to show
  // that the whole list is checked and not just the first two entries.
  const UvCurve empty_pcurve(Polyline<Point2>{});
  EXPECT_EQ(refused(surface_curve(space, {sg::AssociatedGeometry(std::nullopt, plane_surface()),
                                          sg::AssociatedGeometry(std::nullopt, plane_surface()),
                                          sg::AssociatedGeometry(empty_pcurve, plane_surface())}))
                .geometry_error,
            GeometryError::EmptyControlPoints());

  // Nesting from a file is bounded.
  sg::Curve nested = space;
  // The inclusive bound makes 65 rounds, so 65 intersection curves end up wrapped around the line
  // through their leaders, just past the limit of 64.
  for (std::size_t i = 0; i <= kMaxStepNesting; ++i) {
    nested = sg::Curve(sg::IntersectionCurve(plane_surface(), plane_surface(), nested));
  }
  const auto deep = try_curve_from_step(nested);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "STEP geometry nested more than 64 levels deep is refused.");
  // Nesting is not a B-spline error, so the refusal has its text alone.
  EXPECT_FALSE(deep.error().geometry_error);
}

// Weights that are not positive once converted into curves and surfaces that
// evaluate to infinities and NaN; a degree of at least the number of control
// points once converted into geometry with a reversed range that evaluates
// apart from the imported data. Both are refused with a sentence now.
TEST(StepConversionTest, BadWeightsAndDegreesFromFilesAreRefused) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Points are homogeneous and w is the weight of the last one. Knots and degree are sound, so the
  // weight alone decides the outcome.
  const auto rational_curve = [](double w) {
    return sg::Curve(NurbsCurve<Vector4>::new_unchecked(KnotVec::from_vec({0, 0, 1, 1}),
                                                        {{0, 0, 0, 1}, {-1, 0, 0, w}}));
  };
  const auto rational_surface = [](double w) {
    return sg::Surface(NurbsSurface(BsplineSurface<Vector4>::new_unchecked(
        KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
        {{{0, 0, 0, 1}, {0, 1, 0, 1}}, {{1, 0, 0, w}, {1, 1, 0, 1}}})));
  };
  // Each value tests a different edge: -0.0 compares equal to zero, NaN fails every ordered
  // comparison, and infinity is positive but not finite.
  for (double w : {-1.0, 0.0, -0.0, kNaN, kInf}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(curve_error(rational_curve(w)), kStepWeightNotPositive);
    EXPECT_EQ(surface_error(rational_surface(w)), kStepWeightNotPositive);
    // Inside an extrusion, and as a pcurve.
    EXPECT_EQ(surface_error(extrusion_surface(rational_curve(w), {0, 0, 1})), kStepWeightNotPositive);
    // A rational pcurve lives in the plane, so its homogeneous points have three components and
    // the weight is the third.
    const UvCurve pcurve(NurbsCurve<Vector3>::new_unchecked(KnotVec::from_vec({0, 0, 1, 1}),
                                                            {{0, 0, 1}, {1, 1, w}}));
    const auto on_plane = try_parameter_curve_from_step(pcurve, plane_surface());
    ASSERT_FALSE(on_plane);
    EXPECT_EQ(on_plane.error().message, kStepWeightNotPositive);
  }
  // Any finite positive weight is accepted, however extreme. Only the conversion is tested here,
  // not evaluation with such weights.
  for (double w : {1e-300, 0.5, 1e300}) {
    EXPECT_TRUE(try_curve_from_step(rational_curve(w))) << w;
    EXPECT_TRUE(try_surface_from_step(rational_surface(w))) << w;
  }

  // One row of two points in v, but six u knots for that row: degree 4.
  const sg::Surface steep_u(BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({0, 1, 2, 3, 4, 5}), KnotVec::from_vec({0, 0, 1, 1}),
      {{Point3(0, 0, 0), Point3(1, 0, 0)}}));
  const auto u_refused = try_surface_from_step(steep_u);
  ASSERT_FALSE(u_refused);
  // Six knots for one row give degree 6 - 1 - 1 = 4. That is well under the limit of 64, so it is
  // the comparison with the number of rows that refuses it; the v direction has degree 1 and is
  // sound.
  EXPECT_EQ(u_refused.error().geometry_error, GeometryError::TooLargeDegree(6, 4));
  EXPECT_EQ(u_refused.error().message,
            "This knot vector is too short compared to the degree.\nthe length of knot_vec: "
            "6\nthe degree: 4");
  const sg::Curve steep(BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                                            {{0, 0, 0}, {1, 0, 0}}));
  // Six knots for two points give degree 3, which is not below 2.
  EXPECT_EQ(try_curve_from_step(steep).error().geometry_error, GeometryError::TooLargeDegree(6, 3));
  const UvCurve steep_pcurve(BsplineCurve<Point2>::new_unchecked(
      KnotVec::from_vec({0, 0, 0, 1, 1, 1}), {{0, 0}, {1, 1}}));
  EXPECT_EQ(check_uv_curve(steep_pcurve)->geometry_error, GeometryError::TooLargeDegree(6, 3));
  // Degree one below the point count: a Bezier curve, still converted.
  const sg::Curve bezier(BsplineCurve<Point3>::new_unchecked(
      KnotVec::from_vec({0, 0, 0, 1, 1, 1}), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  // Six knots for three points give degree 2, the largest that three points allow.
  EXPECT_TRUE(try_curve_from_step(bezier));
}

// Each case once converted and then stopped (or evaluated to NaN) at its
// first use; now the conversion itself refuses it with a sentence.
TEST(StepConversionTest, DegenerateFramesAndAxesAreRefusedAsValues) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Clearing the z scale flattens space onto a plane, so the matrix has no inverse though all its
  // entries are finite.
  Matrix4 singular = Matrix4::identity();
  singular(2, 2) = 0.0;
  Matrix4 with_nan = Matrix4::identity();
  with_nan(0, 3) = kNaN;
  // Invertible, but its weight x + 1 vanishes on the cylinder's side at x = -1.
  Matrix4 perspective = Matrix4::identity();
  perspective(3, 0) = 1.0;
  // Four equal knots for two points pass the tests on count, order and degree (4 - 2 - 1 = 1).
  // What they lack is a range to run over, so they reach the single-value refusal.
  const sg::Curve single_value(BsplineCurve<Point3>::new_unchecked(
      KnotVec::from_vec({0, 0, 0, 0}), {{0, 0, 0}, {1, 0, 0}}));
  struct Case {
    const char* name;
    sg::Surface surface;
    std::string message;
  };
  const Case cases[] = {
      {"coincident plane points", plane_surface({0, 0, 0}, {0, 0, 0}, {0, 1, 0}), kStepPlaneDegenerate},
      {"collinear plane points", plane_surface({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), kStepPlaneDegenerate},
      {"NaN plane point", plane_surface({0, 0, kNaN}), kStepPlaneDegenerate},
      {"singular sphere placement", sphere_surface(2, true, singular), kStepPlacementNotRegular},
      {"NaN torus placement", torus_surface(3, 1, true, with_nan), kStepPlacementNotRegular},
      {"zero cylinder axis", cylinder_surface({2, 0, 0}, {2, 0, 5}, {0, 0, 0}, true),
       kStepAxisDegenerate},
      {"NaN cylinder axis", cylinder_surface({2, 0, 0}, {2, 0, 5}, {0, kNaN, 1}, true),
       kStepAxisDegenerate},
      {"perspective cylinder placement", cylinder_surface({1, 0, 0}, {1, 0, 2}, {0, 0, 1}, true, perspective),
       kStepPlacementNotRegular},
      {"point-like cylinder line", cylinder_surface({2, 0, 0}, {2, 0, 0}, {0, 0, 1}, true),
       kStepLineDegenerate},
      {"singular revolution placement",
       revolution_surface(line_curve({1, 0, 0}, {1, 0, 1}), true, singular), kStepPlacementNotRegular},
      {"zero extrusion direction", extrusion_surface(line_curve({0, 0, 0}, {1, 0, 0}), {0, 0, 0}),
       kStepExtrusionDegenerate},
      {"extrusion of a single-value B-spline", extrusion_surface(single_value, {0, 0, 1}),
       "This knot vector consists single value."},
  };
  for (const Case& c : cases) {
    auto converted = try_surface_from_step(c.surface);
    ASSERT_FALSE(converted) << c.name;
    EXPECT_EQ(converted.error().message, c.message) << c.name;
    // The stand-alone check must refuse the same input, which shows that the refusal does not
    // depend on a stop inside the conversion.
    EXPECT_EQ(check_step_surface(c.surface).has_value(), true) << c.name;
  }
  // Placed conics carry their matrix too.
  EXPECT_EQ(curve_error(conic_curve(sg::ConicKind::Ellipse, 0, 1, true, singular)),
            kStepPlacementNotRegular);
  // Sound frames still convert, a very small but regular placement included.
  EXPECT_TRUE(try_surface_from_step(plane_surface({0, 0, 0}, {1e-9, 0, 0}, {0, 1e-9, 0})));
  // The scale has determinant 1e-27, so regularity cannot be judged by a fixed threshold on the
  // determinant. The radius limit applies to the unplaced radius 2, not to the placed one of 2e-9.
  EXPECT_TRUE(try_surface_from_step(sphere_surface(2, true, Matrix4::from_scale(1e-9))));
}

}  // namespace
}  // namespace vantorel::kernel::io
