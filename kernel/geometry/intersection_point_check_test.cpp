/*
 * Checks the start and acceptance tests mainly on two perpendicular planes, where distances and
 * normals can be read off the coordinates. The start test is tried first on its own, with crossing
 * and with parallel planes. Its result then feeds the acceptance test, and copies with altered
 * distances or normals steer that test into one branch at a time. A sphere whose normal cannot be
 * evaluated shows which answers are reached without normals.
 */
#include "kernel/geometry/intersection_point_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;

// z = 0 with (u, v) = (x, y), and x = 0 with (u, v) = (y, z): they meet
// along the y axis at right angles.
const Surface kFloor = Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const Surface kWall = Plane{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct StartCase {
  const char* name;
  Point3 p;
  bool on;
  double line;
};

TEST(IntersectionStartCheck, TellsAStartOnBothSurfacesFromANearMiss) {
  const StartCase cases[] = {
      {"on the line", {0, 2, 0}, true, 0.0},
      // Within 1e-6 per coordinate of both points, 1.27e-6 from the line.
      {"near miss", {0.9e-6, 2, 0.9e-6}, false, std::hypot(0.9e-6, 0.9e-6)},
      {"off", {0.5, 2, 0.25}, false, std::hypot(0.5, 0.25)},
  };
  for (const StartCase& c : cases) {
    // Dropping z or x projects P onto each plane, so P is p.z from p0 and p.x from p1. For "off"
    // that gives 0.25 and 0.5, hence a far distance of 0.5.
    const Point3 p0(c.p.x, c.p.y, 0), p1(0, c.p.y, c.p.z);
    const IntersectionStart start =
        intersection_start_check(kFloor, {p0.x, p0.y}, p0, kWall, {p1.y, p1.z}, p1, c.p);
    EXPECT_EQ(start.on_both_surfaces, c.on) << c.name;
    EXPECT_NEAR(start.line_distance, c.line, 1e-15) << c.name;
    EXPECT_NEAR(start.far_distance, std::max(c.p.z, c.p.x), 1e-15) << c.name;
    EXPECT_EQ(start.normal0, (Vector3{0, 0, 1})) << c.name;
    EXPECT_EQ(start.normal1, (Vector3{1, 0, 0})) << c.name;
  }
}

TEST(IntersectionStartCheck, TangentSurfacesSkipTheLine) {
  // Parallel to the floor and 1e-7 above it, so there is no meeting line to measure; p lies
  // halfway, well within 1e-6 of both.
  const Surface lifted = Plane{{0, 0, 1e-7}, {1, 0, 1e-7}, {0, 1, 1e-7}};
  const Point3 p{0.3, 0.3, 0.5e-7};
  const IntersectionStart start = intersection_start_check(
      kFloor, {0.3, 0.3}, {0.3, 0.3, 0}, lifted, {0.3, 0.3}, {0.3, 0.3, 1e-7}, p);
  EXPECT_EQ(start.line_distance, 0.0);
  EXPECT_TRUE(start.on_both_surfaces);
}

TEST(AcceptIntersectionPoint, JudgesDriftAgainstTheStartAndTheNormals) {
  const Point3 p{0.01, 2, 0.01};
  const Point3 s0(p.x, p.y, 0), s1(0, p.y, p.z);
  const IntersectionStart start = intersection_start_check(kFloor, {s0.x, s0.y}, s0, kWall,
                                                           {s1.y, s1.z}, s1, p);
  const Point3 on_line{0, 2, 0};
  // The midpoint drifts about 0.0141 from p, far below 100 × 0.01 = 1.
  EXPECT_TRUE(accept_intersection_point(on_line, on_line, p, start, kFloor, {0, 2}, kWall, {2, 0}));
  // The two surface points must coincide.
  EXPECT_FALSE(accept_intersection_point(on_line, {0, 2, 1e-4}, p, start, kFloor, {0, 2}, kWall,
                                         {2, 1e-4}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(accept_intersection_point({nan, 2, 0}, on_line, p, start, kFloor, {0, 2}, kWall, {2, 0}));
  // A drift beyond 100·far but within 100·line is accepted only while the
  // normals have not turned.
  IntersectionStart tight = start;
  // Now 100·far is 1e-4, less than the drift of 0.0141, so the line distance and the normals
  // decide.
  tight.far_distance = 1e-6;
  tight.line_distance = 1.0;
  EXPECT_TRUE(accept_intersection_point(on_line, on_line, p, tight, kFloor, {0, 2}, kWall, {2, 0}));
  // A tilt of about 11° has a sine near 0.196, while a tenth of the start angle's sine is about
  // 0.098.
  tight.normal0 = core::normalize(Vector3{0.2, 0, 1});
  EXPECT_FALSE(accept_intersection_point(on_line, on_line, p, tight, kFloor, {0, 2}, kWall, {2, 0}));
  // 100·line is now 1e-3, short of the drift; the original normal is put back so that only the
  // distance can refuse.
  tight.line_distance = 1e-5;
  tight.normal0 = start.normal0;
  EXPECT_FALSE(accept_intersection_point(on_line, on_line, p, tight, kFloor, {0, 2}, kWall, {2, 0}));
}

TEST(AcceptIntersectionPoint, EvaluatesNormalsOnlyWhenTheDriftLeavesItOpen) {
  // A singular placement stops the normal; the earlier answers never ask.
  Matrix4 flat = Matrix4::identity();
  flat.cols[2] = {0, 0, 0, 0};
  const Surface broken = SphericalSurface{{{0, 0, 0}, 1.0}, flat, true};
  IntersectionStart start;
  start.normal0 = {0, 0, 1};
  start.normal1 = {1, 0, 0};
  start.far_distance = 1.0;
  start.line_distance = 2.0;
  const Point3 q{1, 1, 1};
  // No drift at all, so the far distance settles it.
  EXPECT_TRUE(accept_intersection_point(q, q, q, start, broken, {0, 0}, broken, {0, 0}));
  start.far_distance = 0.0;
  // The drift of 0.5 exceeds 100 × 0 but not 100 × 2, so the normals are needed and the stop
  // proves they were asked for.
  EXPECT_EQ(testing::stop_text([&] {
              (void)accept_intersection_point(q, q, {1, 1.5, 1}, start, broken, {0, 0}, broken,
                                              {0, 0});
            }),
            "invalid transform");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
