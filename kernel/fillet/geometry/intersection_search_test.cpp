/*
 * Tests the searches that carry a point near two surfaces onto their intersection, and the
 * derivatives of the curve those points trace. Found points are judged by evaluating each surface
 * anew at the returned parameters, and derivatives by differencing the curve itself. A curved
 * rational case gives general values, while two flat patches give one that can be worked by hand.
 */
#include "kernel/fillet/geometry/intersection_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::bent_cylinder_patch;
using testing::expect_near;
using testing::plane_patch;

Point3 on(const NurbsSurface& s, const Point2& uv) {
  return core::to_point(s.homogeneous_derivative(0, 0, uv.x, uv.y));
}

// The bent quarter cylinder cut by a slightly tilted plane across its
// length, led by a chord of the arc on a plane beside the cutting one.
NurbsSurface cutting_plane() { return plane_patch({-1, 1.2, -1}, {4, 0, 0}, {0, 0.4, 4}); }
// On the leader's plane the parameters (0.3, 0.75) and (0.75, 0.3) are the points (0.2, 1.55, 2)
// and (2, 1.37, 0.2). Halfway between them the chord is about 1.56 from the y axis, well inside
// the cylinder of radius 2.
IntersectionCurve arc_curve() {
  return IntersectionCurve(bent_cylinder_patch(), cutting_plane(),
                           ParameterCurve{plane_patch({-1, 1.25, -1}, {4, 0, 0}, {0, 0.4, 4}),
                                          {0.3, 0.75}, {0.75, 0.3}});
}

TEST(FilletIntersectionSearch, FoundPointsLieOnBothRationalSurfaces) {
  const IntersectionCurve curve = arc_curve();
  for (double t : {0.2, 0.5, 0.8}) {
    const std::string at = "t = " + std::to_string(t);
    const Point3 p = curve.leader.evaluate(t);
    const Vector3 tangent = curve.leader.derivative(t);
    const auto in_plane = project_in_normal_plane(*curve.surface0, *curve.surface1, p, tangent);
    ASSERT_TRUE(in_plane) << at;
    EXPECT_NEAR(distance(on(*curve.surface0, in_plane->parameter0), in_plane->point), 0.0, 1e-9)
        << at;
    EXPECT_NEAR(distance(on(*curve.surface1, in_plane->parameter1), in_plane->point), 0.0, 1e-9)
        << at;
    EXPECT_NEAR(dot(in_plane->point - p, tangent), 0.0, 1e-9) << at;
    // Without this distance the other checks could pass on a leader that already lay on the
    // intersection, where the search has nothing to do.
    EXPECT_GT(distance(in_plane->point, p), 0.1) << at;
    EXPECT_EQ(curve.evaluate(t), in_plane->point) << at;

    // This search gets no tangent, so its point need not lie in the normal plane and is checked
    // against the two surfaces only.
    const auto nearest = search_intersection_point(*curve.surface0, *curve.surface1, p);
    ASSERT_TRUE(nearest) << at;
    EXPECT_NEAR(distance(on(*curve.surface0, nearest->parameter0), nearest->point), 0.0, 1e-9);
    EXPECT_NEAR(distance(on(*curve.surface1, nearest->parameter1), nearest->point), 0.0, 1e-9);
  }
}

TEST(FilletIntersectionSearch, SecondDerivativeMatchesCentralDifferences) {
  const IntersectionCurve curve = arc_curve();
  constexpr double h = 1e-4;
  for (double t : {0.3, 0.6}) {
    const Vector3 first = (curve.evaluate(t + h) - curve.evaluate(t - h)) / (2.0 * h);
    expect_near(curve.derivative(t), first, 1e-6, "first at " + std::to_string(t));
    // Differences the analytic first derivative, not the points, so this check leans on the one
    // above it.
    const Vector3 second = (curve.derivative(t + h) - curve.derivative(t - h)) / (2.0 * h);
    expect_near(curve.second_derivative(t), second, 1e-5, "second at " + std::to_string(t));
    EXPECT_GT(magnitude(second), 0.1) << "the curve bends";
  }
}

TEST(FilletIntersectionSearch, NoSecondDerivativeForALeaderAcrossTheIntersection) {
  // z = 0 and y = 0 meet along the x axis; a leader tangent (0, −1, 1) lies
  // in the plane of their normals.
  const NurbsSurface floor = plane_patch({0, -1, 0}, {1, 0, 0}, {0, 2, 0});
  const NurbsSurface wall = plane_patch({0, 0, -1}, {1, 0, 0}, {0, 0, 2});
  const auto at = search_intersection_point(floor, wall, {0.5, 0.25, -0.25});
  ASSERT_TRUE(at);
  // The leader's second and third derivatives are zero, so only its tangent differs between the
  // two calls below.
  const auto leader = [](const Vector3& tangent) {
    return core::CurveDerivatives<Vector3>::from_values(
        {Vector3(0.5, 0.25, -0.25), tangent, Vector3(), Vector3()});
  };
  EXPECT_FALSE(intersection_second_derivative(floor, wall, *at, leader({0, -1, 1})));
  // The x component takes the tangent out of the plane of the two normals, so the leader's normal
  // plane now cuts the x axis at one point.
  const auto along = intersection_second_derivative(floor, wall, *at, leader({1, -1, 1}));
  ASSERT_TRUE(along);
  expect_near(*along, Vector3(), 1e-12, "straight intersection");
}

}  // namespace
}  // namespace vantorel::kernel::fillet
