#include "kernel/io/imported/step_pcurve_match.hpp"

#include <gtest/gtest.h>

#include "kernel/geometry/surface_search.hpp"
#include "kernel/io/imported/testing/step_test_fixtures.hpp"

namespace vantorel::kernel::io {
namespace {

using namespace step_testing;

TEST(SameSurfaceTest, ComparesCornersAndCentreOfBoundedRanges) {
  // The same patch as a plane and as a bilinear B-spline surface.
  const sg::Surface plane = plane_surface({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
  const sg::Surface patch(BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                                                 {{{0, 0, 0}, {0, 1, 0}}, {{2, 0, 0}, {2, 1, 0}}}));
  EXPECT_TRUE(same_surface(plane, patch));
  EXPECT_TRUE(same_surface(plane, plane));
  EXPECT_FALSE(same_surface(plane, plane_surface({0, 0, 2e-6}, {2, 0, 2e-6}, {0, 1, 2e-6})));
  // The same sphere with exchanged parameters differs at the sampled corners.
  EXPECT_FALSE(same_surface(sphere_surface(1, true), sphere_surface(1, false)));
}

TEST(FindMatchingPcurveTest, TakesTheFirstEntryOnTheTargetThatMeetsTheSpaceCurve) {
  const sg::Surface ground = plane_surface();
  const UvCurve wrong(Line<Point2>{{0, 0}, {0, 1}});
  const UvCurve right(Line<Point2>{{0, 0}, {1, 0}});
  const sg::SurfaceCurve curve(sg::SurfaceCurveEntityKind::Surface, line_curve({0, 0, 0}, {1, 0, 0}),
                               {sg::AssociatedGeometry(std::nullopt, ground),
                                sg::AssociatedGeometry(right, sphere_surface(1, true)),
                                sg::AssociatedGeometry(wrong, ground),
                                sg::AssociatedGeometry(right, ground),
                                sg::AssociatedGeometry(right, ground)},
                               sg::PreferredSurfaceCurveRepresentation::Curve3D);
  EXPECT_EQ(find_matching_pcurve(curve, ground), &curve.associated_geometry[3]);
  EXPECT_EQ(find_matching_pcurve(curve, plane_surface({0, 0, 1}, {1, 0, 1}, {0, 1, 1})), nullptr);
}

// ---- images of curves on a surface

// The unit circle at height z about the z axis, over [t0, t1].
sg::Curve circle_at(double z, double t0, double t1) {
  return conic_curve(sg::ConicKind::Ellipse, t0, t1, true, Matrix4::from_translation({0, 0, z}));
}

// The cylinder of radius 1 about the z axis, heights 0 … 2; u along the line.
sg::Surface unit_cylinder() { return cylinder_surface({1, 0, 0}, {1, 0, 2}, {0, 0, 1}, true); }

const UvCurve& image_of(const std::optional<sg::StepParameterCurve>& found) { return found->curve; }

TEST(ParameterCurveOnTest, LinesMapOntoPlanesOnly) {
  const sg::Surface ground = plane_surface({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
  const auto found = parameter_curve_on(line_curve({0.5, 0.5, 0}, {1.5, 0.25, 0}), ground);
  ASSERT_TRUE(found);
  EXPECT_EQ(image_of(found), UvCurve(Line<Point2>{{0.25, 0.5}, {0.75, 0.25}}));
  EXPECT_EQ(*found->surface, ground);
  // Off the plane by more than the point tolerance, a ruling of a cylinder,
  // and curves that are no line or conic: none.
  EXPECT_FALSE(parameter_curve_on(line_curve({0, 0, 2e-6}, {1, 0, 2e-6}), ground));
  EXPECT_FALSE(parameter_curve_on(line_curve({1, 0, 0.5}, {1, 0, 1.5}), unit_cylinder()));
  const sg::Curve flat_spline(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                                   {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
  EXPECT_FALSE(parameter_curve_on(flat_spline, ground));
  EXPECT_FALSE(parameter_curve_on(sg::Curve(Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}}}), ground));
}

// Every conic kind in a tilted plane keeps its kind, range and orientation;
// its 3 × 3 map sends each point to the point's plane parameters.
TEST(ParameterCurveOnTest, ConicsInAPlaneKeepTheirKind) {
  const Point3 o(1, 0, 0), p(3, 1, 0), q(1, 0.5, 2);
  const sg::Surface tilted = plane_surface(o, p, q);
  const Plane plane{o, p, q};
  const Matrix4 m =
      Matrix4::from_cols(core::extend((p - o) * 0.3, 0), core::extend((q - o) * 0.2, 0),
                         core::extend(core::cross(p - o, q - o), 0),
                         core::extend((o + (p - o) * 0.5 + (q - o) * 0.4).to_vec(), 1));
  for (const sg::ConicKind kind :
       {sg::ConicKind::Ellipse, sg::ConicKind::Hyperbola, sg::ConicKind::Parabola}) {
    for (const bool orientation : {true, false}) {
      SCOPED_TRACE(static_cast<int>(kind) * 2 + (orientation ? 1 : 0));
      const sg::Curve conic = conic_curve(kind, -0.5, 1.5, orientation, m);
      const auto found = parameter_curve_on(conic, tilted);
      ASSERT_TRUE(found);
      const auto* image = std::get_if<geometry::UvConic>(&image_of(found).kind);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->entity.curve, kind);
      EXPECT_EQ(image->entity.range, std::pair(-0.5, 1.5));
      EXPECT_EQ(image->orientation, orientation);
      EXPECT_EQ(image->transform, plane_conic_transform(m, plane));
      for (double t : {-0.2, 0.7, 1.3}) {
        const Vector3 c = geometry::plane_coordinates(plane, conic.evaluate(t));
        const Point2 uv = image_of(found).evaluate(t);
        EXPECT_NEAR(uv.x, c.x, 1e-12);
        EXPECT_NEAR(uv.y, c.y, 1e-12);
      }
    }
  }
  // A hyperbola or parabola on a curved surface has no image.
  EXPECT_FALSE(
      parameter_curve_on(conic_curve(sg::ConicKind::Parabola, 0, 1, true), unit_cylinder()));
}

TEST(ParameterCurveOnTest, EllipsesBecomeStraightSegmentsOnCurvedSurfaces) {
  // A half circle around the cylinder runs along the angle at u = ½.
  const auto half = parameter_curve_on(circle_at(1.0, 0.0, kPi), unit_cylinder());
  ASSERT_TRUE(half);
  const auto* segment = std::get_if<Line<Point2>>(&image_of(half).kind);
  ASSERT_NE(segment, nullptr);
  EXPECT_NEAR(segment->p0.x, 0.5, 1e-9);
  EXPECT_NEAR(segment->p0.y, 0.0, 1e-9);
  EXPECT_NEAR(segment->p1.x, 0.5, 1e-9);
  EXPECT_NEAR(segment->p1.y, kPi, 1e-9);
  // A full circle spans a whole turn: its last sample is unwrapped past the
  // first, which it meets in space.
  const auto full = parameter_curve_on(circle_at(1.5, 0.0, 2.0 * kPi), unit_cylinder());
  ASSERT_TRUE(full);
  const auto& turn = std::get<Line<Point2>>(image_of(full).kind);
  EXPECT_NEAR(turn.p1.y - turn.p0.y, 2.0 * kPi, 1e-9);
  EXPECT_NEAR(turn.p0.x, 0.75, 1e-9);
  // The same full circle on a flat B-spline patch, periodic in neither
  // direction, closes on itself in (u, v): none.
  const sg::Surface patch(
      BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                             {{{-2, -2, 1.5}, {-2, 2, 1.5}}, {{2, -2, 1.5}, {2, 2, 1.5}}}));
  EXPECT_FALSE(parameter_curve_on(circle_at(1.5, 0.0, 2.0 * kPi), patch));
  // On a sphere a half latitude circle is a segment; a tilted circle is not.
  const sg::Surface ball = sphere_surface(1.0, true);
  const double lat = 0.3;
  const Matrix4 latitude =
      Matrix4::mul(Matrix4::from_translation((kCenter + Vector3(0, 0, std::sin(lat))).to_vec()),
                   Matrix4::from_scale(std::cos(lat)));
  const auto along =
      parameter_curve_on(conic_curve(sg::ConicKind::Ellipse, 0.2, 2.5, true, latitude), ball);
  ASSERT_TRUE(along);
  const auto& arc = std::get<Line<Point2>>(image_of(along).kind);
  EXPECT_NEAR(arc.p0.y, lat, 1e-9);
  EXPECT_NEAR(arc.p1.y, lat, 1e-9);
  EXPECT_NEAR(arc.p1.x - arc.p0.x, 2.3, 1e-9);
  const Matrix4 tilt = Matrix4::from_axis_angle({1, 0, 0}, 0.5);
  const Vector3 normal = (tilt * Vector4(0, 0, 1, 0)).truncate();
  const Matrix4 tilted =
      Matrix4::mul(Matrix4::from_translation((kCenter + normal * 0.4).to_vec()),
                   Matrix4::mul(tilt, Matrix4::from_scale(std::sqrt(1.0 - 0.16))));
  EXPECT_FALSE(
      parameter_curve_on(conic_curve(sg::ConicKind::Ellipse, 0.0, kPi, true, tilted), ball));
}

TEST(ParameterCurveOnTest, CarriedPcurvesAndWrappedCurves) {
  const sg::Surface ball = sphere_surface(1.0, true);
  const UvCurve uv(Line<Point2>{{0.1, 0.2}, {1.2, 0.4}});
  // A parameter curve on a copy of the face surface is its own image; on
  // another surface it has none, even where it would lie on it.
  const sg::Curve own(sg::StepParameterCurve(uv, ball));
  const auto found = parameter_curve_on(own, sg::Surface(ball));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, std::get<sg::StepParameterCurve>(own.kind));
  EXPECT_FALSE(parameter_curve_on(own, sphere_surface(2.0, true)));

  // A surface curve answers with its matching pcurve (the second entry
  // here); without one, only on a plane with its space curve's image.
  const double lat = 0.3;
  const Matrix4 latitude =
      Matrix4::mul(Matrix4::from_translation((kCenter + Vector3(0, 0, std::sin(lat))).to_vec()),
                   Matrix4::from_scale(std::cos(lat)));
  const sg::Curve arc = conic_curve(sg::ConicKind::Ellipse, 0.0, kPi, true, latitude);
  const UvCurve on_ball(Line<Point2>{{0.0, lat}, {kPi, lat}});
  const sg::AssociatedGeometry elsewhere(on_ball, torus_surface(3, 1, true));
  const sg::SurfaceCurve two(sg::SurfaceCurveEntityKind::Surface, arc,
                             {elsewhere, sg::AssociatedGeometry(on_ball, ball)},
                             sg::PreferredSurfaceCurveRepresentation::PcurveS2);
  const auto matched = parameter_curve_on(sg::Curve(two), ball);
  ASSERT_TRUE(matched);
  EXPECT_EQ(matched->curve, on_ball);
  const sg::SurfaceCurve unmatched(sg::SurfaceCurveEntityKind::Surface, arc, {elsewhere},
                                   sg::PreferredSurfaceCurveRepresentation::Curve3D);
  EXPECT_FALSE(parameter_curve_on(sg::Curve(unmatched), ball));
  const sg::Surface ground = plane_surface();
  const sg::SurfaceCurve flat(
      sg::SurfaceCurveEntityKind::Surface,
      sg::Curve(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Seam, line_curve({0, 0, 0}, {1, 2, 0}),
                                 {}, sg::PreferredSurfaceCurveRepresentation::Curve3D)),
      {elsewhere}, sg::PreferredSurfaceCurveRepresentation::Curve3D);
  const auto through = parameter_curve_on(sg::Curve(flat), ground);
  ASSERT_TRUE(through);
  EXPECT_EQ(through->curve, UvCurve(Line<Point2>{{0, 0}, {1, 2}}));

  // An intersection curve on the face's surface (here surface1) gives its
  // leader's image; on neither surface it gives none.
  const sg::Curve ellipse =
      conic_curve(sg::ConicKind::Ellipse, 0.0, 1.0, false, Matrix4::from_scale(0.5));
  const sg::Curve cut(sg::IntersectionCurve(ball, ground, ellipse));
  const auto led = parameter_curve_on(cut, ground);
  ASSERT_TRUE(led);
  EXPECT_TRUE(std::holds_alternative<geometry::UvConic>(led->curve.kind));
  EXPECT_FALSE(parameter_curve_on(cut, plane_surface({0, 0, 1}, {1, 0, 1}, {0, 1, 1})));
}

}  // namespace
}  // namespace vantorel::kernel::io
