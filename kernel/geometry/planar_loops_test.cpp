/*
 * Checks the loop routines against hand-computed values where the arithmetic is simple and against
 * geometric properties where it is not, such as unit length, handedness and containment. The plane
 * tests do not fix which corner becomes the origin; they ask that the corners fit the loops and
 * that the plane faces the way the loops turn. For tilted planes, plane_coordinates turns each
 * point back into the plane's own parameters, so containment becomes a comparison with 0 and 1.
 */
#include "kernel/geometry/planar_loops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;

TEST(PolygonSignedArea, PositiveCounterClockwiseNegativeClockwise) {
  const std::vector<Point2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Point2> reversed(square.rbegin(), square.rend());
  EXPECT_EQ(polygon_signed_area(square), 1.0);
  EXPECT_EQ(polygon_signed_area(reversed), -1.0);
  // Translation does not change the area.
  const std::vector<Point2> moved = {{10, -3}, {13, -3}, {13, -1}};
  // A right triangle with legs 3 and 2: the edges add 0, 2 · 26 = 52 and -2 · 23 = -46, and half
  // of 6 is 3.
  EXPECT_DOUBLE_EQ(polygon_signed_area(moved), 3.0);
  const double empty = polygon_signed_area({});
  EXPECT_EQ(empty, 0.0);
  // The equality above also accepts +0.0, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(empty));
  const std::vector<Point2> single = {{2, 3}};
  EXPECT_EQ(polygon_signed_area(single), 0.0);
}

TEST(PlaneAxesOfNormal, CompleteARightHandedFrame) {
  struct Case {
    Vector3 n, u, v;
  };
  const Case cases[] = {
      {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},  // second rule
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},    // first rule
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const auto [u, v] = plane_axes_of_normal(c.n);
    EXPECT_EQ(u, c.u) << core::debug_text(c.n);
    EXPECT_EQ(v, c.v) << core::debug_text(c.n);
  }
  testing::Lcg random(11);
  for (int i = 0; i < 50; ++i) {
    const Vector3 n = core::normalize(
        Vector3(random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)));
    const auto [u, v] = plane_axes_of_normal(n);
    EXPECT_NEAR(core::magnitude(u), 1.0, 1e-12);
    EXPECT_NEAR(core::magnitude(v), 1.0, 1e-12);
    EXPECT_NEAR(core::dot(u, n), 0.0, 1e-12);
    // Catches a v of the wrong sign, which the length and perpendicularity checks let through.
    const Vector3 w = core::cross(u, v);
    EXPECT_NEAR(core::distance(Point3() + w, Point3() + n), 0.0, 1e-12);
  }
}

// (a, b) with p = o + a·(p − o) + b·(q − o) + c·normal, by Cramer's rule.
Vector3 plane_coordinates(const Plane& plane, const Point3& p) {
  const Vector3 e1 = plane.p - plane.o, e2 = plane.q - plane.o, n = core::cross(e1, e2);
  const Vector3 d = p - plane.o;
  // Equals |n|², so it is zero only when the plane's sides are parallel. As n is as long as the
  // rectangle's area, the third coordinate is the distance from the plane divided by that area.
  const double det = core::dot(e1, core::cross(e2, n));
  return {core::dot(d, core::cross(e2, n)) / det, core::dot(e1, core::cross(d, n)) / det,
          core::dot(e1, core::cross(e2, d)) / det};
}

TEST(AttachPlaneToLoops, TheParameterSquareCoversTheLoopsAndFollowsTheirTurn) {
  const std::vector<Point3> square = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
  const auto plane = attach_plane_to_loops({square});
  ASSERT_TRUE(plane);
  for (const Point3& corner : {plane->o, plane->p, plane->q}) EXPECT_NEAR(corner.z, 5.0, 1e-12);
  EXPECT_GT(core::cross(plane->p - plane->o, plane->q - plane->o).z, 0.0);
  const Point3 far = plane->p + (plane->q - plane->o);
  // Matches against the whole set because the axes need not follow x and y: here u = (-1, 0, 0)
  // and v = (0, -1, 0), which puts o at (1, 1, 5).
  for (const Point3& corner : {plane->o, plane->p, plane->q, far}) {
    bool is_square_corner = false;
    for (const Point3& s : square) is_square_corner |= core::distance(corner, s) < 1e-12;
    EXPECT_TRUE(is_square_corner) << core::debug_text(corner);
  }
  const std::vector<Point3> clockwise(square.rbegin(), square.rend());
  const auto flipped = attach_plane_to_loops({clockwise});
  ASSERT_TRUE(flipped);
  EXPECT_LT(core::cross(flipped->p - flipped->o, flipped->q - flipped->o).z, 0.0);
}

TEST(AttachPlaneToLoops, TiltedLoopsWithAHoleLieInTheSquare) {
  const Vector3 axis = core::normalize(Vector3(1, -2, 0.5));
  const core::Matrix4 m = core::Matrix4::mul(core::Matrix4::from_translation({3, 1, -2}),
                                             core::Matrix4::from_axis_angle(axis, 0.9));
  std::vector<std::vector<Point3>> loops(2);
  for (int i = 0; i < 12; ++i) {
    const double a = 6.283185307179586 * i / 12;
    loops[0].push_back(core::transform_point(m, {3 * std::cos(a), 2 * std::sin(a), 0}));
    // The negated angle makes the hole run against the outer loop, so its area is subtracted in
    // the summed normal.
    loops[1].push_back(core::transform_point(m, {0.5 * std::cos(-a), 0.5 * std::sin(-a), 0}));
  }
  const auto plane = attach_plane_to_loops(loops);
  ASSERT_TRUE(plane);
  for (const auto& loop : loops) {
    for (const Point3& p : loop) {
      const Vector3 c = plane_coordinates(*plane, p);
      // The slack is for rounding, since the points that set the bounding rectangle land on 0 or 1
      // themselves.
      EXPECT_GE(c.x, -1e-9);
      EXPECT_LE(c.x, 1 + 1e-9);
      EXPECT_GE(c.y, -1e-9);
      EXPECT_LE(c.y, 1 + 1e-9);
      EXPECT_NEAR(c.z, 0.0, 1e-9);
    }
  }
}

TEST(AttachPlaneToLoops, NothingForLoopsOffOnePlaneOrWithoutArea) {
  std::vector<Point3> lifted = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5.001}, {0, 1, 5}};
  // The fitted normal tilts with the raised corner, so the spread along it is about half the lift:
  // 5e-4 here, which is too much, and 2e-7 in the case below.
  EXPECT_FALSE(attach_plane_to_loops({lifted}));
  // Within 1e-6 of the plane still counts.
  lifted[2].z = 5 + 4e-7;
  EXPECT_TRUE(attach_plane_to_loops({lifted}));
  EXPECT_FALSE(attach_plane_to_loops({{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}}));
  EXPECT_FALSE(attach_plane_to_loops({}));
  // A single point forms one edge from itself to itself, whose cross product is zero, and the
  // empty loop adds no edge.
  EXPECT_FALSE(attach_plane_to_loops({{{1, 2, 3}}, {}}));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
