/*
 * Checks how a surface is reduced to a cylinder, cone, sphere or torus in model space, and the
 * helpers that measure a placement's scale, box a spline's control net and scan a list of faces.
 * Surfaces are built in local coordinates, given a placement where the case needs one, and wrapped
 * in faces without edges, so those results rest on the surface alone. The expected numbers follow
 * from carrying the local centre, axis and radius through the placement. The refusals matter as
 * much as the matches, since a wrongly accepted shape would stand in for the real surface.
 */
#include "kernel/adapter/booleans/face_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/testing/patch_test_faces.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using topology::Face;
using topology::Surface;

// The boundary list stays empty, which suffices as long as the code under test looks at the
// surface and not at the outline.
Face bare_face(Surface surface) {
  return Face::new_unchecked({}, topology::Shared<Surface>(std::move(surface)));
}

// Sweeps the line pq round the z axis through the origin. The placement acts on the finished
// surface, so p and q are given in local coordinates.
Surface revolved_line(Point3 p, Point3 q, Matrix4 placement = Matrix4::identity()) {
  return geometry::RevolutedCurve{
      geometry::RevolutionSurface{topology::Curve(geometry::Line<Point3>{p, q}),
                                  geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}},
      placement, true};
}

void expect_near(const Point3& a, const Point3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(SimilarityScale, AcceptsRotationsAndMirrorsTimesOneScale) {
  // A skew axis mixes all three coordinates, so the scale cannot simply be read off the matrix
  // diagonal.
  const Matrix4 turn = Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.7);
  // The refused rows include near misses: a stretch of one part in a thousand and a shear of 1e-6
  // must already fail. A mirror passes with scale 3, not -3, because the scale is a length ratio.
  struct Case {
    std::string name;
    Matrix4 m;
    bool holds;
    double scale;
  } cases[] = {
      {"identity", Matrix4::identity(), true, 1.0},
      {"turned and scaled", turn * Matrix4::from_scale(2.0), true, 2.0},
      {"mirrored", Matrix4::from_nonuniform_scale(-3, 3, 3), true, 3.0},
      {"non-uniform", Matrix4::from_nonuniform_scale(1, 1, 1.001), false, 0.0},
      {"sheared", Matrix4::from_cols({1, 0, 0, 0}, {1e-6, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
       false, 0.0},
      {"collapsed", Matrix4::from_scale(0.0), false, 0.0},
  };
  for (const Case& c : cases) {
    const SimilarityScale s = similarity_scale(c.m);
    EXPECT_EQ(s.is_similarity, c.holds) << c.name;
    // Refused rows carry 0.0 just to fill the field, so their scale is not compared.
    if (c.holds) {
      EXPECT_NEAR(s.scale, c.scale, 1e-12) << c.name;
    }
  }
}

TEST(AnalyticFaceForm, ReadsCylindersConesSpheresAndToriInModelSpace) {
  // The right factor acts first: a local point p lands at 2p + (1, 2, 3). Swapping the factors
  // would double the translation as well.
  const Matrix4 moved_doubled =
      Matrix4::from_translation({1, 2, 3}) * Matrix4::from_scale(2.0);
  {  // A placed, doubled revolution of a line parallel to the axis.
    const auto form = analytic_face_form(bare_face(revolved_line({1, 0, 0}, {1, 0, 5}, moved_doubled)), 1);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->kind, AnalyticFormKind::Cylinder);
    expect_near(form->origin, Point3(1, 2, 3));
    // Adding the axis to the zero point turns the direction into a point that expect_near can
    // compare.
    expect_near(Point3() + form->axis, Point3(0, 0, 1));
    EXPECT_NEAR(form->radius, 2.0, 1e-12);
  }
  {  // A leaning line: the apex lies where the line meets the axis.
    // Along this line the distance from the axis equals z, so it reaches the axis at z = 0. The
    // slope is the radius gained per unit of height, (3 - 1) / (3 - 1) = 1.
    const auto form = analytic_face_form(bare_face(revolved_line({1, 0, 1}, {3, 0, 3})), 1);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->kind, AnalyticFormKind::Cone);
    expect_near(form->origin, Point3(0, 0, 0));
    EXPECT_NEAR(form->slope, 1.0, 1e-12);
  }
  {
    const Surface sphere = geometry::SphericalSurface{geometry::Sphere{{1, 0, 0}, 1.5}, moved_doubled, true};
    const auto form = analytic_face_form(bare_face(sphere), 1);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->kind, AnalyticFormKind::Sphere);
    // The centre (1, 0, 0) doubles to (2, 0, 0) and moves to (3, 2, 3), and the radius 1.5 doubles
    // to 3.
    expect_near(form->origin, Point3(3, 2, 3));
    EXPECT_NEAR(form->radius, 3.0, 1e-12);
  }
  {  // Mirrored placements still describe a torus.
    // Negating z takes the centre from z = 1 to z = -1 and turns the axis over, while both radii
    // keep their size.
    const Matrix4 mirror = Matrix4::from_nonuniform_scale(1, 1, -1);
    const Surface torus = geometry::ToroidalSurface{geometry::Torus{{0, 0, 1}, 4, 1}, mirror, true};
    const auto form = analytic_face_form(bare_face(torus), 1);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->kind, AnalyticFormKind::Torus);
    expect_near(form->origin, Point3(0, 0, -1));
    expect_near(Point3() + form->axis, Point3(0, 0, -1));
    EXPECT_EQ(form->radius, 4);
    EXPECT_EQ(form->minor_radius, 1);
  }
}

TEST(AnalyticFaceForm, RecognisesFreeFormCylindersOnly) {
  const auto round = analytic_face_form(
      testing::half_cylinder_face(testing::nurbs_half_cylinder(2, 4), 2, 4), 10);
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(round->kind, AnalyticFormKind::Cylinder);
  EXPECT_NEAR(round->radius, 2, 1e-9);
  // The axis may point either way along z, so its sign is left open. For the same reason the
  // origin is checked in x and y alone: sliding it along the axis describes the same cylinder.
  EXPECT_NEAR(std::abs(round->axis.z), 1, 1e-12);
  EXPECT_NEAR(round->origin.x, 0, 1e-9);
  EXPECT_NEAR(round->origin.y, 0, 1e-9);
  // A flat spline is recognised as a plane, which has no form.
  EXPECT_FALSE(analytic_face_form(testing::bounded_flat_patch(), 10).has_value());
}

TEST(AnalyticFaceForm, IsNoneForFlatRingsPlanesAndDistortingPlacements) {
  // Doubling y alone turns a circle of radius 1 into an ellipse with half-axes 1 and 2, so no
  // single radius fits. The flat ring has both line ends at z = 2 and therefore sweeps out a piece
  // of a plane.
  const Matrix4 stretched = Matrix4::from_nonuniform_scale(1, 2, 1);
  const std::vector<std::pair<std::string, Surface>> cases{
      {"flat ring", revolved_line({1, 0, 2}, {3, 0, 2})},
      {"plane", geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"stretched cylinder", revolved_line({1, 0, 0}, {1, 0, 5}, stretched)},
      {"stretched sphere", geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1}, stretched, true}},
  };
  for (const auto& [name, surface] : cases)
    EXPECT_FALSE(analytic_face_form(bare_face(surface), 1).has_value()) << name;
}

TEST(SurfaceControlBox, BoundsSplineControlNetsOnly) {
  const geometry::KnotVec k = geometry::KnotVec::bezier_knots(1);
  const topology::Shared<Surface> bspline(Surface(geometry::BsplineSurface<Point3>(
      k, k, {{{0, 0, 0}, {0, 2, 1}}, {{3, 0, -1}, {3, 2, 0}}})));
  // The lowest z, -1, and the highest, 1, come from different control points, so a box made from
  // two opposite corners of the net would fail here.
  EXPECT_EQ(surface_control_box(bspline), (BoundingBox{{0, 0, -1}, {3, 2, 1}}));

  // Control points are stored multiplied by their weight. With w = 2 the last one, (4, 4, 4, 2),
  // stands for (2, 2, 2); without the division the box would reach 4.
  auto nurbs = [&](double w) {
    return topology::Shared<Surface>(Surface(geometry::NurbsSurface(
        k, k, {{{0, 0, 0, 1}, {0, 4, 0, 2}}, {{2, 0, 0, 1}, {4, 4, 2 * w, w}}})));
  };
  EXPECT_EQ(surface_control_box(nurbs(2)), (BoundingBox{{0, 0, 0}, {2, 2, 2}}));
  // A zero weight leaves nothing to divide by, and with a negative one the surface may leave the
  // hull of its control points, so neither gives a box.
  EXPECT_FALSE(surface_control_box(nurbs(0)).has_value());
  EXPECT_FALSE(surface_control_box(nurbs(-1)).has_value());
  EXPECT_FALSE(surface_control_box(topology::Shared<Surface>(
                                       Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})))
                   .has_value());
}

TEST(FlaggedCylinderForms, KeepsFlaggedCylindersAndStopsOnARaisedToken) {
  const std::vector<Face> faces = solid::testing::cylinder(0, 0, 2, 0, 3);  // caps, then sides
  // The caps are flagged but are planes, and the last side is a cylinder but is not flagged, so
  // face 2 alone yields a form.
  const std::vector<std::uint8_t> flags{1, 1, 1, 0};
  const auto forms = flagged_cylinder_forms(faces, flags, 1, std::nullopt);
  ASSERT_EQ(forms.size(), 4u);
  EXPECT_FALSE(forms[0].has_value());
  EXPECT_FALSE(forms[1].has_value());
  ASSERT_TRUE(forms[2].has_value());
  EXPECT_NEAR(forms[2]->radius, 2, 1e-12);
  EXPECT_FALSE(forms[3].has_value());

  // The token is raised before the call, which must then throw rather than return a partly filled
  // list.
  const CancelToken token = CancelToken::make();
  token.cancel();
  EXPECT_THROW(flagged_cylinder_forms(faces, flags, 1, token), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
