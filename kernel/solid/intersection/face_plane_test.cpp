/*
 * Checks that oriented planes are taken from flat surfaces and refused for curved ones, then that
 * the frame built on such a plane is right-handed and invertible. Planes reach the frame tests as
 * literal unit normals, so the two halves fail independently.
 */
#include "kernel/solid/intersection/face_plane.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/sphere.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;

TEST(FacePlane, ForwardAndReversedFacesShareTheOriginAndOpposeTheNormal) {
  const geometry::Surface plane(
      geometry::Plane{Point3(1, 2, 3), Point3(3, 2, 3), Point3(1, 2, 7)});
  const topology::Shared<geometry::Surface> handle(plane);
  const std::optional<FacePlane> forward = face_plane(handle, true);
  const std::optional<FacePlane> reversed = face_plane(handle, false);
  ASSERT_TRUE(forward && reversed);
  // Exact equality holds because the cross product is (0, −8, 0) and dividing by its length 8 does
  // not round.
  EXPECT_EQ(forward->origin, Point3(1, 2, 3));
  EXPECT_EQ(reversed->origin, Point3(1, 2, 3));
  // (2, 0, 0) × (0, 0, 4) points along −y.
  EXPECT_EQ(forward->normal, Vector3(0, -1, 0));
  EXPECT_EQ(reversed->normal, Vector3(0, 1, 0));
}

TEST(FacePlane, CurvedSurfacesHaveNone) {
  const geometry::Surface sphere =
      geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}, core::Matrix4::identity(), true};
  EXPECT_FALSE(face_plane(sphere, true));
}

TEST(PlaneFrame, AxesAreRightHandedAndRoundTrip) {
  struct Case {
    Vector3 normal;
  };
  // The last two normals have |n.x| ≥ 0.9 and take ŷ as reference; x̂ would give (1, 0, 0) a zero
  // cross product. The negative one needs the absolute value.
  for (const Case& c : {Case{{0, 0, 1}}, Case{{1, 0, 0}}, Case{{-0.95, 0.3122498999199199, 0}}}) {
    const PlaneFrame frame = PlaneFrame::of({Point3(1, 1, 1), c.normal});
    const Vector3 w = core::cross(frame.u, frame.v);
    EXPECT_NEAR(core::magnitude(frame.u), 1.0, 1e-15);
    EXPECT_NEAR(core::dot(w, c.normal), 1.0, 1e-12);
    const Point3 p = frame.to_space(Point2(0.25, -2.0));
    const Point2 q = frame.to_frame(p);
    EXPECT_NEAR(q.x, 0.25, 1e-14);
    EXPECT_NEAR(q.y, -2.0, 1e-14);
  }
  // A counter-clockwise square seen from +z keeps positive area in the frame.
  const PlaneFrame frame = PlaneFrame::of({Point3(0, 0, 0), Vector3(0, 0, 1)});
  // Here u = ŷ and v = −x̂, so b maps to (0, −1), c to (1, 0), and the cross product is 1.
  const Point2 a = frame.to_frame(Point3(0, 0, 0)), b = frame.to_frame(Point3(1, 0, 0)),
               c = frame.to_frame(Point3(0, 1, 0));
  EXPECT_GT(core::cross(b - a, c - a), 0.0);
}

}  // namespace
}  // namespace vantorel::kernel::solid
