/*
 * Checks in-place transforms first by a general rule, that moving a shape and then evaluating it
 * equals evaluating it and then moving the point, and then by the exact data each kind must hold
 * afterwards. The surfaces() and curves() lists feed both the general rule and the identity test,
 * so a sample added there is covered by both. The remaining tests use a shift or a scale simple
 * enough to work out the expected values by hand.
 */
#include "kernel/io/imported/step_transform.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/io/imported/testing/step_test_fixtures.hpp"

namespace vantorel::kernel::io {
namespace {

using namespace step_testing;

const Matrix4 kShift = Matrix4::from_translation({1, 0, 0});

// The weights 2, 0.5 and 1 differ, so a translation that was not scaled by the weight would bend
// the curve instead of shifting it.
sg::Curve rational_curve() {
  return sg::Curve(NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                       {{2, 0, 0, 2}, {1, 1, 0, 0.5}, {0, 2, 1, 1}}));
}

sg::Curve spline_curve() {
  return sg::Curve(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                        {{1, 0, 0}, {1, 1, 0}, {0, 2, 1}}));
}

// Mixes surfaces that take the matrix in their points with ones that take it in their placement,
// and includes cleared orientations as well as a sphere that already has a placement.
std::vector<sg::Surface> surfaces() {
  const sg::Surface rational(NurbsSurface(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                                          {{{0, 0, 0, 1}, {0, 2, 0, 2}}, {{0.5, 0, 0.5, 0.5}, {1, 1, 1, 1}}}));
  return {plane_surface({0, 0, 0}, {2, 0, 0}, {0, 1, 1}),
          sphere_surface(2, false, Matrix4::from_scale(2)),
          cylinder_surface({1, 0, 0}, {2, 0, 3}, {0, 0, 1}, true),
          torus_surface(3, 1, true),
          extrusion_surface(conic_curve(sg::ConicKind::Ellipse, 0, 2, false), {0, 1, 1}),
          revolution_surface(spline_curve(), false),
          sg::Surface(bspline_grid(3, 4)),
          rational};
}

// Intersection curves are not in this list; they have their own test below.
std::vector<sg::Curve> curves() {
  return {line_curve({0, 0, 0}, {1, 2, 3}),
          sg::Curve(Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}, {1, 1, 2}}}),
          conic_curve(sg::ConicKind::Hyperbola, -1, 1, true, placement()),
          spline_curve(),
          rational_curve(),
          sg::Curve(sg::StepParameterCurve(UvCurve(Line<Point2>{{0.1, 0.2}, {0.7, 0.9}}),
                                           sphere_surface(2, true))),
          sg::Curve(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Surface, spline_curve(),
                                     {sg::AssociatedGeometry(std::nullopt, plane_surface())},
                                     sg::PreferredSurfaceCurveRepresentation::Curve3D))};
}

TEST(StepTransformTest, MovedGeometryEvaluatesToTheMovedPoints) {
  const Matrix4 m = placement();
  for (const sg::Surface& s : surfaces()) {
    sg::Surface moved = s;
    // The copy is moved and s is kept as the reference to compare with.
    transform_by(moved, m);
    for (double u : {0.0, 0.3, 0.9}) {
      for (double v : {0.2, 0.7}) {
        // The tolerance is needed because the two sides round differently: one moves the control
        // data before evaluating, the other the finished point.
        expect_near(moved.evaluate(u, v), transform_point(m, s.evaluate(u, v)), 1e-11);
      }
    }
  }
  for (const sg::Curve& c : curves()) {
    sg::Curve moved = c;
    transform_by(moved, m);
    for (double t : {0.0, 0.4, 1.0}) {
      expect_near(moved.evaluate(t), transform_point(m, c.evaluate(t)), 1e-11);
    }
  }
}

TEST(StepTransformTest, ControlPointsMoveByTheirOwnRule) {
  sg::Curve rational = rational_curve();
  transform_by(rational, kShift);
  // The weight 2 doubles the shift: x = 2 + 1 · 2 = 4, and 4 / 2 = 2 is the old position 1 moved
  // by 1.
  EXPECT_EQ(std::get<NurbsCurve<Vector4>>(rational.kind).control_points()[0], Vector4(4, 0, 0, 2));
  sg::Curve spline = spline_curve();
  transform_by(spline, kShift);
  // Without a weight the shift is added directly, 1 + 1 = 2, the same place as the rational point
  // above.
  EXPECT_EQ(std::get<BsplineCurve<Point3>>(spline.kind).control_points()[0], Point3(2, 0, 0));
}

TEST(StepTransformTest, ExtrusionVectorsMoveByTheLinearPart) {
  sg::Surface shifted = extrusion_surface(line_curve({0, 0, 0}, {1, 0, 0}), {0, 0, 1});
  transform_by(shifted, Matrix4::from_translation({5, 0, 0}));
  const auto& extrusion =
      std::get<sg::ExtrusionSurface>(std::get<sg::SweptSurface>(shifted.kind).kind);
  // The translation reaches the profile, checked next, but not the sweep vector. Were it added to
  // both, the far edge would move by 10 and the near one by 5.
  EXPECT_EQ(extrusion.direction, Vector3(0, 0, 1));
  EXPECT_EQ(std::get<Line<Point3>>(extrusion.curve.kind).p0, Point3(5, 0, 0));
  sg::Surface scaled = extrusion_surface(line_curve({0, 0, 0}, {1, 0, 0}), {0, 0, 1});
  transform_by(scaled, Matrix4::from_scale(2));
  // The vector's length matters, as it sets how far the sweep goes: scaling the model by 2 must
  // double it, not just keep its direction.
  EXPECT_EQ(std::get<sg::ExtrusionSurface>(std::get<sg::SweptSurface>(scaled.kind).kind).direction,
            Vector3(0, 0, 2));
}

TEST(StepTransformTest, PlacedKindsKeepTheirDataAndPremultiply) {
  const Matrix4 local = Matrix4::from_scale(3);
  sg::Curve conic = conic_curve(sg::ConicKind::Ellipse, 0.5, 2, false, local);
  transform_by(conic, placement());
  const auto& placed = std::get<sg::Conic>(conic.kind);
  // Compared exactly, with the new matrix as the left factor, so a swapped product would be
  // noticed wherever the two matrices do not commute.
  EXPECT_EQ(placed.transform, Matrix4::mul(placement(), local));
  // The range is in the conic's own parameter, which a placement does not affect.
  EXPECT_EQ(placed.entity.range, std::pair(0.5, 2.0));
  EXPECT_FALSE(placed.orientation);

  const UvCurve uv(Line<Point2>{{0.1, 0.2}, {0.7, 0.9}});
  sg::Curve on_plane(sg::StepParameterCurve(uv, plane_surface()));
  transform_by(on_plane, kShift);
  const auto& parameter = std::get<sg::StepParameterCurve>(on_plane.kind);
  // The curve lives in the plane's parameters, so it has to stay put; moving the plane already
  // moves the points it describes.
  EXPECT_EQ(parameter.curve, uv);
  EXPECT_EQ(parameter.surface.get(), plane_surface({1, 0, 0}, {2, 0, 0}, {1, 1, 0}));
}

TEST(StepTransformTest, IntersectionCurvesMoveBothSurfacesAndTheLeader) {
  sg::Curve curve(sg::IntersectionCurve(plane_surface(), sphere_surface(1, true),
                                        line_curve({0, 0, 0}, {1, 0, 0})));
  transform_by(curve, kShift);
  const auto& moved = std::get<sg::IntersectionCurve>(curve.kind);
  EXPECT_EQ(moved.surface0.get(), plane_surface({1, 0, 0}, {2, 0, 0}, {1, 1, 0}));
  // The sphere keeps its radius and takes the shift as its placement, whereas the plane above has
  // its three points rewritten.
  EXPECT_EQ(moved.surface1.get(), sphere_surface(1, true, kShift));
  // The leader is moved last, in a further pass of the loop, so this also checks that the loop
  // goes on after the two surfaces.
  EXPECT_EQ(moved.leader.get(), line_curve({1, 0, 0}, {2, 0, 0}));
}

TEST(StepTransformTest, IdentityChangesNothing) {
  for (const sg::Surface& s : surfaces()) {
    sg::Surface copy = s;
    transform_by(copy, Matrix4::identity());
    // Exact equality is reasonable here: the identity only multiplies by 1, adds zeros and, for
    // plain points, divides by 1, none of which rounds.
    EXPECT_EQ(copy, s);
  }
  for (const sg::Curve& c : curves()) {
    sg::Curve copy = c;
    transform_by(copy, Matrix4::identity());
    EXPECT_EQ(copy, c) << c.kind_label();
  }
}

}  // namespace
}  // namespace vantorel::kernel::io
