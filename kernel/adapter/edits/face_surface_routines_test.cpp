/*
 * Checks the shared face and surface routines against parameters and lines worked out by hand. The
 * helpers build small surfaces, a flat patch whose parameters equal its coordinates, a plane and a
 * revolved line, so an expected value can be read off the geometry. Grid seeds are compared with
 * exact nodes, inside and outside a cache scope. Parameter boxes and reshaped lines are compared
 * within tolerances, and the inputs the routines refuse or copy through are tested beside those
 * they handle.
 */
#include "kernel/adapter/edits/face_surface_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::Curve;
using geometry::Surface;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

constexpr double kPi = std::numbers::pi;

// S(u, v) = (u, v, 0) over [0, 2] × [0, 3].
Surface flat_patch() {
  using geometry::KnotVec;
  // Two knots at either end in each direction make the patch bilinear, so the four corner points
  // alone fix it and (u, v) lands on (u, v, 0).
  return Surface(geometry::BsplineSurface<Point3>(
      KnotVec::from_vec({0, 0, 2, 2}), KnotVec::from_vec({0, 0, 3, 3}),
      {{Point3(0, 0, 0), Point3(0, 3, 0)}, {Point3(2, 0, 0), Point3(2, 3, 0)}}));
}

Surface plane() { return Surface(geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}); }

// The revolution of the line p0 → p1 about `axis` through the origin.
Surface revolved_line(Point3 p0, Point3 p1, Vector3 axis = {0, 0, 1},
                      Matrix4 placement = Matrix4::identity()) {
  // The line is given in the surface's own frame. The placement acts after the revolution, and the
  // final true is the orientation flag.
  return Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{Curve(geometry::Line<Point3>{p0, p1}),
                                  geometry::Revolution{Point3(0, 0, 0), axis}},
      placement, true});
}

// Returns a reference into the surface, so a temporary argument must not outlive the full
// expression. A surface of another kind makes std::get throw.
const geometry::Line<Point3>& line_of(const Surface& s) {
  return std::get<geometry::Line<Point3>>(std::get<geometry::RevolutedCurve>(s.kind).entity.curve.kind);
}

// A circular arc of at most 90° from a to b about `center`, as a rational
// quadratic whose middle point is where the end tangents meet.
Curve arc(Point3 a, Point3 b, Point3 center) {
  // For perpendicular unit arms c = 0, so the corner is center + da + db and w = √0.5 ≈ 0.707. The
  // division by 1 + c rules out a half turn, where c = -1 and the end tangents are parallel.
  const Vector3 da = a - center;
  const Vector3 db = b - center;
  const double c = core::dot(da, db) / (core::magnitude(da) * core::magnitude(db));
  const double w = std::sqrt((1.0 + c) / 2.0);  // cos of half the angle
  const Point3 corner = center + (da + db) / (1.0 + c);
  return Curve(geometry::NurbsCurve<Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
      {Vector4(a.x, a.y, a.z, 1), Vector4(corner.x * w, corner.y * w, corner.z * w, w),
       Vector4(b.x, b.y, b.z, 1)}));
}

TEST(NearestGridSeed, PicksTheNearestSampleOrNoneForAnOpenRange) {
  const std::optional<Point2> patch = nearest_grid_seed(flat_patch(), Point3(0.51, 1.26, 0.3));
  ASSERT_TRUE(patch);
  // The steps are 2/24 ≈ 0.0833 in u and 3/24 = 0.125 in v, so 0.51 is nearest 6 steps and 1.26
  // nearest 10. The height 0.3 adds the same amount to each squared distance and cannot change the
  // winner.
  EXPECT_EQ(*patch, Point2(0.5, 1.25));  // node (6, 10) of the 25 × 25 grid

  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const std::optional<Point2> side =
      nearest_grid_seed(cylinder.faces[2].surface(), Point3(0.0, 3.0, 1.02));
  ASSERT_TRUE(side);
  // Height 1.02 is nearest the sample at z = 1, the middle of the side. The angle π/2 is node 6 of
  // a full turn cut into 24 steps of π/12.
  EXPECT_DOUBLE_EQ(side->x, 0.5);
  EXPECT_DOUBLE_EQ(side->y, kPi / 2);

  EXPECT_FALSE(nearest_grid_seed(plane(), Point3(0, 0, 0)));
}

TEST(SeedGridScope, BuildsEachListedGridOnceAndRestoresTheOuterList) {
  const Surface patch = flat_patch();
  const Surface other = flat_patch();
  const Surface flat = plane();
  const Point3 a(0.51, 1.26, 0.3), b(1.9, 0.1, -1.0);
  // Seeds taken before any scope exists give the uncached answers that the cached ones must equal.
  const std::optional<Point2> unlisted_a = nearest_grid_seed(patch, a);
  const std::optional<Point2> unlisted_b = nearest_grid_seed(patch, b);

  const Surface* listed[] = {&patch, &flat};
  SeedGridScope scope(listed);
  // Listing a surface samples nothing; the count rises with the first seed asked of it.
  EXPECT_EQ(scope.grids_built(), 0u);
  EXPECT_EQ(nearest_grid_seed(patch, a), unlisted_a);
  EXPECT_EQ(nearest_grid_seed(patch, b), unlisted_b);
  EXPECT_FALSE(nearest_grid_seed(flat, a));  // planes are never listed
  EXPECT_EQ(scope.grids_built(), 1u);
  {
    // `other` has the same geometry as `patch` but a different address, so a seed on `patch` must
    // not count as a grid of the inner scope.
    const Surface* inner_list[] = {&other};
    SeedGridScope inner(inner_list);
    EXPECT_EQ(inner.grids_built(), 0u);
    (void)nearest_grid_seed(patch, a);  // not listed in the inner scope
    EXPECT_EQ(inner.grids_built(), 0u);
  }
  // The outer scope still reports its one grid after the inner scope has ended.
  EXPECT_EQ(scope.grids_built(), 1u);
}

TEST(FaceParameterBox, CylinderHalfIsWidenedAndClampedToTheRange) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const std::optional<ParameterBox> box = face_parameter_box(cylinder.faces[2]);
  ASSERT_TRUE(box);
  // Widening takes u to [-0.03, 1.03], which the line's range cuts back to [0, 1]. The angle spans
  // [0, π], so its lower end is also cut back to 0 while its upper end keeps the extra 0.03π.
  EXPECT_NEAR(box->u_lo, 0.0, 1e-9);
  EXPECT_NEAR(box->u_hi, 1.0, 1e-9);
  EXPECT_NEAR(box->v_lo, 0.0, 1e-9);
  EXPECT_NEAR(box->v_hi, 1.03 * kPi, 1e-6);
}

TEST(FaceParameterBox, NoBoxForAPlaneOrAFaceWithoutExtentInOneDirection) {
  EXPECT_FALSE(face_parameter_box(topology::testing::unit_cube().faces[0]));

  // A band of the cylinder that is only its middle circle: every boundary
  // point has the same line parameter.
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const Vertex p(Point3(1, 0, 1)), q(Point3(-1, 0, 1));
  const Edge front(p, q, topology::testing::half_circle(1.0, 1.0, 0.0));
  const Edge back(q, p, topology::testing::half_circle(1.0, 1.0, kPi));
  const Face band =
      Face::try_new({Wire{front, back}}, cylinder.faces[2].surface_handle()).value();
  EXPECT_FALSE(face_parameter_box(band));
}

TEST(FaceParameterBox, ApexDoesNotWidenTheAngle) {
  // A cone patch from angle π/4 to 3π/4, down to the apex. The apex's angle
  // is arbitrary and must not reach the box.
  const Surface cone = revolved_line(Point3(0, 0, 0), Point3(1, 0, 1));
  // Radius equals height on this cone, so the rim at z = 1 has radius 1 and both straight edges
  // run along generating lines at constant angles.
  const Vertex apex(Point3(0, 0, 0));
  const Vertex b(Point3(std::cos(kPi / 4), std::sin(kPi / 4), 1));
  const Vertex c(Point3(std::cos(3 * kPi / 4), std::sin(3 * kPi / 4), 1));
  const Edge up(apex, b, Curve(geometry::Line<Point3>{apex.point(), b.point()}));
  const Edge rim(b, c, arc(b.point(), c.point(), Point3(0, 0, 1)));
  const Edge down(c, apex, Curve(geometry::Line<Point3>{c.point(), apex.point()}));
  const Face face = Face::try_new({Wire{up, rim, down}}, cone).value();

  const std::optional<ParameterBox> box = face_parameter_box(face);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->u_lo, 0.0, 1e-9);
  EXPECT_NEAR(box->u_hi, 1.0, 1e-9);
  // The rim spans π/2, and 3 % of that is 0.015π on each side. An apex angle let into the box, 0
  // for instance, would pull the lower bound well below this.
  EXPECT_NEAR(box->v_lo, kPi / 4 - 0.015 * kPi, 1e-6);
  EXPECT_NEAR(box->v_hi, 3 * kPi / 4 + 0.015 * kPi, 1e-6);
}

TEST(ExtendRevolvedLine, CoversThePointsWithAMarginAndStopsAtTheApex) {
  struct Case {
    const char* name;
    Surface surface;
    std::vector<Point3> points;
    Point3 p0, p1;  // the expected line
  };
  const Point3 a(1, 0, 0), b(1, 0, 10);
  const Matrix4 up5 = Matrix4::from_translation({0, 0, 5});
  // Expected lines are in the surface's own frame, while the points are in space: z = 17 under a
  // shift of 5 is 12 along the line. Covering 0 to 12 spans 12, so the margin is 0.012 and the end
  // lands at 12.012. The cone's radius falls from 1 by 0.1 per unit of height, reaching zero at z
  // = -10, which stops the line short of the point at -20.
  const Case cases[] = {
      {"inside the span", revolved_line(a, b), {Point3(0, 1, 3), Point3(-1, 0, 10)}, a, b},
      {"beyond the back end", revolved_line(a, b), {Point3(0, 1, 12)}, a, Point3(1, 0, 12.012)},
      {"before the front end", revolved_line(a, b), {Point3(0, -1, -2)}, Point3(1, 0, -2.012), b},
      {"both ends", revolved_line(a, b), {Point3(0, 1, -1), Point3(0, 1, 11)},
       Point3(1, 0, -1.012), Point3(1, 0, 11.012)},
      {"placed surface, points in space", revolved_line(a, b, {0, 0, 1}, up5),
       {Point3(0, 1, 17)}, a, Point3(1, 0, 12.012)},
      {"axis of length 2", revolved_line(a, b, {0, 0, 2}), {Point3(0, 1, 12)}, a,
       Point3(1, 0, 12.012)},
      {"cone stops at its apex", revolved_line(Point3(1, 0, 0), Point3(2, 0, 10)),
       {Point3(0, 0, -20)}, Point3(0, 0, -10), Point3(2, 0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface extended = extend_revolved_line(c.surface, c.points);
    const auto& line = line_of(extended);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(line.p0[i], c.p0[i], 1e-9);
      EXPECT_NEAR(line.p1[i], c.p1[i], 1e-9);
    }
    const auto& revolution = std::get<geometry::RevolutedCurve>(extended.kind);
    // Holds for the axis of length 2 as well, so the result carries a unit axis whatever length
    // came in.
    EXPECT_EQ(revolution.entity.revolution.axis, Vector3(0, 0, 1));
    EXPECT_EQ(revolution.transform, std::get<geometry::RevolutedCurve>(c.surface.kind).transform);
  }
}

TEST(ExtendRevolvedLine, OtherSurfacesComeBackUnchanged) {
  // A point this far beyond the lines below would force a longer line if the surface qualified, so
  // an unchanged end shows that the routine declined.
  const std::vector<Point3> far{Point3(0, 0, 100)};
  const Surface flat = extend_revolved_line(plane(), far);
  EXPECT_EQ(std::get<geometry::Plane>(flat.kind), std::get<geometry::Plane>(plane().kind));

  // A zero scale has no inverse, so points in space cannot be brought into the line's frame.
  const Matrix4 singular = Matrix4::from_scale(0.0);
  const Surface unplaceable = revolved_line(Point3(1, 0, 0), Point3(1, 0, 10), {0, 0, 1}, singular);
  EXPECT_EQ(line_of(extend_revolved_line(unplaceable, far)).p1, Point3(1, 0, 10));

  // A line at right angles to the axis (a disc) has no extent along it.
  const Surface disc = revolved_line(Point3(1, 0, 0), Point3(2, 0, 0));
  EXPECT_EQ(line_of(extend_revolved_line(disc, far)).p1, Point3(2, 0, 0));
}

TEST(RevolutionWithLine, ReplacesTheLineAndNormalisesTheAxis) {
  const Matrix4 up5 = Matrix4::from_translation({0, 0, 5});
  // An axis of length 4, a shift and a reversed orientation all differ from the helper's defaults,
  // so losing any of them, or leaving the axis unscaled, shows up below.
  Surface cone = revolved_line(Point3(1, 0, 0), Point3(2, 0, 3), {0, 0, 4}, up5);
  std::get<geometry::RevolutedCurve>(cone.kind).orientation = false;
  const Surface moved = revolution_with_line(cone, Point3(3, 0, 0), Point3(3, 0, 1));
  const auto& revolution = std::get<geometry::RevolutedCurve>(moved.kind);
  // The new end points are stored as given, in the surface's own frame; the shift by 5 is not
  // taken out of them.
  EXPECT_EQ(line_of(moved), (geometry::Line<Point3>{Point3(3, 0, 0), Point3(3, 0, 1)}));
  EXPECT_EQ(revolution.entity.revolution.axis, Vector3(0, 0, 1));
  EXPECT_EQ(revolution.transform, up5);
  EXPECT_FALSE(revolution.orientation);

  const Surface flat = revolution_with_line(plane(), Point3(3, 0, 0), Point3(3, 0, 1));
  EXPECT_EQ(std::get<geometry::Plane>(flat.kind), std::get<geometry::Plane>(plane().kind));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
