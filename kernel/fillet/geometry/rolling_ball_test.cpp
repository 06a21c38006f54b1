#include "kernel/fillet/geometry/rolling_ball.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::floor_plane;
using testing::plane_patch;
using testing::rational_line;
using testing::wall_plane;

TEST(RollingBallContact, TouchesBothPlanesAtTheRadius) {
  const NurbsSurface floor = floor_plane(), wall = wall_plane();
  const Point3 p{0, 1.5, 0};
  for (const bool flip : {false, true}) {
    const auto contact = rolling_ball_contact(p, {0, 1, 0}, floor, wall, 2.0, flip);
    ASSERT_TRUE(contact) << flip;
    const Point3 c = contact->ball_center;
    // Distance 2 from both planes, in the plane y = 1.5 normal to the edge;
    // the flip puts the ball on the other side of both planes.
    const double side = flip ? 2.0 : -2.0;
    EXPECT_NEAR(c.x, side, 1e-9);
    EXPECT_NEAR(c.y, 1.5, 1e-9);
    EXPECT_NEAR(c.z, side, 1e-9);
    // Each contact is the centre's foot on its plane, with its parameters.
    EXPECT_NEAR(distance(contact->point0, Point3{c.x, c.y, 0}), 0.0, 1e-9);
    EXPECT_NEAR(distance(contact->point1, Point3{0, c.y, c.z}), 0.0, 1e-9);
    EXPECT_NEAR(distance(floor.evaluate(contact->uv0.x, contact->uv0.y), contact->point0), 0.0,
                1e-9);
    EXPECT_NEAR(distance(wall.evaluate(contact->uv1.x, contact->uv1.y), contact->point1), 0.0,
                1e-9);
    // The toward point lies on the segment from the centre to P, 2 from the centre.
    const Vector3 to_toward = contact->toward_point - c;
    EXPECT_NEAR(magnitude(to_toward), 2.0, 1e-9);
    EXPECT_NEAR(magnitude(cross(to_toward, p - c)), 0.0, 1e-9);
    EXPECT_GT(dot(to_toward, p - c), 0.0);
  }
}

TEST(RollingBallContact, NoneBetweenParallelPlanes) {
  const NurbsSurface floor = floor_plane();
  const NurbsSurface ceiling = plane_patch({0, -1, 3}, {4, 0, 0}, {0, 6, 0});
  EXPECT_FALSE(rolling_ball_contact({1, 1, 0}, {0, 1, 0}, floor, floor, 1.0, false));
  EXPECT_FALSE(rolling_ball_contact({1, 1, 1.5}, {0, 1, 0}, floor, ceiling, 1.0, false));
}

// The ball in a plane aslant to the edge: its centre on the line of
// centres (x = z = ∓2) where that plane crosses it, each contact the
// centre's foot, the toward point the middle of the arc between them.
TEST(RollingBallInPlane, LiesWhereTheGivenPlaneCrossesTheLineOfCentres) {
  const NurbsSurface floor = floor_plane(), wall = wall_plane();
  const Point3 o{0.5, 1.0, 0.25};
  const Vector3 w = Vector3{0, 1, 1} / std::sqrt(2.0);
  for (const double rho : {2.0, -2.0}) {
    const auto ball =
        rolling_ball_in_plane(o, w, floor, wall, rho, {-1, 2, -1}, {0.5, 0.5}, {0.5, 0.5});
    ASSERT_TRUE(ball) << rho;
    const double side = -rho;  // a contact is c + ρ·n, the normals +z and +x
    const Point3 c = ball->ball_center;
    EXPECT_NEAR(c.x, side, 1e-9);
    EXPECT_NEAR(c.z, side, 1e-9);
    EXPECT_NEAR(dot(c - o, w), 0.0, 1e-9);
    EXPECT_NEAR(distance(ball->point0, Point3{c.x, c.y, 0}), 0.0, 1e-6);
    EXPECT_NEAR(distance(ball->point1, Point3{0, c.y, c.z}), 0.0, 1e-6);
    EXPECT_NEAR(distance(floor.evaluate(ball->uv0.x, ball->uv0.y), ball->point0), 0.0, 1e-12);
    EXPECT_NEAR(distance(wall.evaluate(ball->uv1.x, ball->uv1.y), ball->point1), 0.0, 1e-12);
    const Point3 middle{side - side / std::sqrt(2.0), c.y, side - side / std::sqrt(2.0)};
    EXPECT_NEAR(distance(ball->toward_point, middle), 0.0, 1e-6);
  }
}

// A ball of 1.8 outside a cylinder of 2 that it touches, and a plane that
// cuts the cylinder: stepping the contacts towards their targets shrinks the
// cylinder's miss by only 0.9 a round there, the feet converge.
TEST(RollingBallInPlane, PlacesABallNearlyAsWideAsTheCylinderItTouches) {
  const double w = std::sqrt(2.0) / 2.0;
  const Point3 arc[3] = {{2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 3; ++i)
    rows.push_back({core::to_homogeneous(arc[i], i == 1 ? w : 1.0),
                    core::to_homogeneous(arc[i] + Vector3{0, 3, 0}, i == 1 ? w : 1.0)});
  // Its normal turns towards the axis; the plane x = 1's towards −x.
  const NurbsSurface cylinder(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows);
  const NurbsSurface plane = plane_patch({1, -1, 0}, {0, 0, 4}, {0, 6, 0});
  const auto ball = rolling_ball_in_plane({0, 0.75, 0}, {0, 1, 0}, plane, cylinder, 1.8,
                                          {2.5, 0.75, 2.0}, {0.5, 0.3}, {0.5, 0.5});
  ASSERT_TRUE(ball);
  const double z = std::sqrt(3.8 * 3.8 - 2.8 * 2.8);
  EXPECT_NEAR(distance(ball->ball_center, Point3{2.8, 0.75, z}), 0.0, 1e-6);
  EXPECT_NEAR(distance(ball->point1, Point3{2 * 2.8 / 3.8, 0.75, 2 * z / 3.8}), 0.0, 1e-6);
}

struct EndGapFixture : ::testing::Test {
  NurbsSurface floor = floor_plane();
  NurbsSurface wall = wall_plane();
  // The fillet ends at the plane y = 3, whose normal is turned towards −y.
  NurbsSurface end = plane_patch({-3, 3, -3}, {0, 0, 6}, {6, 0, 0});
  FilletCurve spine = rational_line({0, 0, 0}, {0, 4, 0});
  double radius = 0.5;
};

TEST_F(EndGapFixture, GapOfTheBallFromTheEndSurface) {
  EndGapContext context{spine, floor, wall, {1, 0, 1}, radius, end, {0.5, 0.5}, {0, -1, 0}};
  // Spine point (0, 2, 0): Q = P + r·(1, 0, 1)/√2, one unit before y = 3.
  const auto gap = rolling_ball_end_gap(context, 0.5);
  ASSERT_TRUE(gap);
  const double offset = radius / std::sqrt(2.0);
  EXPECT_NEAR(distance(gap->center, Point3{offset, 2, offset}), 0.0, 1e-12);
  EXPECT_NEAR(distance(gap->foot, Point3{offset, 3, offset}), 0.0, 1e-9);
  EXPECT_NEAR(gap->gap, 1.0 - radius, 1e-9);
  EXPECT_NEAR(distance(end.evaluate(gap->uv.x, gap->uv.y), gap->foot), 0.0, 1e-12);
  // The found parameters become the starts of the next call.
  ASSERT_TRUE(context.a_start && context.b_start && context.end_cached);
  EXPECT_EQ(*context.end_cached, gap->uv);

  // D1 against the bisector puts Q on the other side of P.
  EndGapContext turned{spine, floor, wall, {-1, 0, -1}, radius, end, {0.5, 0.5}, {0, -1, 0}};
  const auto other = rolling_ball_end_gap(turned, 0.5);
  ASSERT_TRUE(other);
  EXPECT_NEAR(distance(other->center, Point3{-offset, 2, -offset}), 0.0, 1e-12);
}

TEST_F(EndGapFixture, NoneWhereTheNormalsCancel) {
  // The floor seen from below: the same plane with the opposite normal.
  const NurbsSurface underside = plane_patch({0, -1, 0}, {0, 6, 0}, {4, 0, 0});
  EndGapContext context{spine, floor, underside, {1, 0, 1}, radius, end, {0.5, 0.5}, {0, -1, 0}};
  EXPECT_FALSE(rolling_ball_end_gap(context, 0.5));
}

TEST(IsoCurveCrossing, SecantFindsWherePlanesCross) {
  // X is the plane z = 0 over v ∈ [0, 1] (y from 0 to 4); Y is the plane y = 2.
  const NurbsSurface x = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 4, 0});
  const NurbsSurface y = plane_patch({0, 2, 0}, {0, 0, 1}, {1, 0, 0});
  IsoGapContext context{x, 0.3, y};
  const IsoCrossing crossing = iso_curve_crossing(context, 0.2);
  EXPECT_TRUE(crossing.found);
  EXPECT_NEAR(crossing.v, 0.5, 1e-12);
  const auto gap = iso_curve_gap(context, crossing.v);
  ASSERT_TRUE(gap);
  EXPECT_LT(std::abs(*gap), 1e-9);
  EXPECT_TRUE(context.y_start);
}

TEST(IsoCurveCrossing, NotFoundWhenTheGapNeverChanges) {
  // Parallel planes: a flat secant.
  const NurbsSurface x = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 4, 0});
  const NurbsSurface y = plane_patch({0, 0, 1}, {1, 0, 0}, {0, 4, 0});
  IsoGapContext context{x, 0.3, y};
  EXPECT_FALSE(iso_curve_crossing(context, 0.2).found);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
