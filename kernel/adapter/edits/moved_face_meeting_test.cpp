/*
 * Checks the search for the point where several surfaces meet, and the signed distance it is built
 * on, against positions worked out by hand. Most cases use axis-parallel planes, so the first step
 * can be followed on paper; a sphere covers a curved surface. Each search gets one hint slot per
 * surface it should use, and the slots are written back during the call.
 */
#include "kernel/adapter/edits/moved_face_meeting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Plane;
using geometry::Surface;

// The plane through `o` spanned by the unit steps a and b.
Surface plane(Point3 o, Vector3 a, Vector3 b) { return Surface(Plane{o, o + a, o + b}); }

// Unit steps make a plane's (u, v) plain lengths from its origin, so hints can be compared with
// coordinates. The order of the two steps sets the normal: kX then kY gives +z.
const Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// The pointers borrow from the vector passed in, which must outlive the call and not be resized
// meanwhile.
std::vector<const Surface*> pointers(const std::vector<Surface>& surfaces) {
  std::vector<const Surface*> out;
  for (const Surface& s : surfaces) out.push_back(&s);
  return out;
}

TEST(MovedFaceMeeting, ThreePlanesMeetAtTheirCommonPoint) {
  const std::vector<Surface> planes{plane({0, 0, 2}, kX, kY), plane({3, 0, 0}, kY, kZ),
                                    plane({0, -1, 0}, kZ, kX)};
  std::vector<ParameterHint> hints(3);
  // The normals are orthonormal, so the first step is (2.5, -1.5, 1.5) and lands on the corner at
  // once.
  auto met = check_moved_faces_meet({0.5, 0.5, 0.5}, pointers(planes), hints, 1.0, 0.0);
  ASSERT_TRUE(met.has_value()) << met.error();
  EXPECT_NEAR(met->x, 3.0, 1e-8);
  EXPECT_NEAR(met->y, -1.0, 1e-8);
  EXPECT_NEAR(met->z, 2.0, 1e-8);
  // The hints now hold the parameters of the point on each plane.
  ASSERT_TRUE(hints[0].has_value());
  EXPECT_NEAR(hints[0]->x, 3.0, 1e-8);
  EXPECT_NEAR(hints[0]->y, -1.0, 1e-8);
}

TEST(MovedFaceMeeting, ParallelPlanesReportTheGapAtTheStart) {
  const std::vector<Surface> planes{plane({0, 0, 0}, kX, kY), plane({0, 0, 1}, kX, kY)};
  std::vector<ParameterHint> hints(2);
  auto met = check_moved_faces_meet({1.25, -2, 0.2}, pointers(planes), hints, 1.0, 0.0);
  ASSERT_FALSE(met.has_value());
  // The distances 0.2 and -0.8 move the point to z = 0.5, where they balance at 0.5 each. The
  // message pairs that final gap with the coordinates of the start.
  EXPECT_EQ(met.error(), "the moved faces do not meet near (1.250, -2.000, 0.200) (gap 5.00e-1)");
}

TEST(MovedFaceMeeting, UsesOnlySurfacesThatHaveAHint) {
  const std::vector<Surface> planes{plane({0, 0, 2}, kX, kY), plane({0, 0, 5}, kX, kY)};
  const Point3 start(1, 1, 7);
  struct Case {
    std::size_t hints;
    double z;
  };
  // No hint leaves no surface, so the start comes back; one hint drops the plane at z = 5, which
  // could never meet the first.
  for (const Case& c : {Case{0, 7.0}, Case{1, 2.0}}) {
    std::vector<ParameterHint> hints(c.hints);
    auto met = check_moved_faces_meet(start, pointers(planes), hints, 1.0, 0.0);
    ASSERT_TRUE(met.has_value()) << met.error();
    EXPECT_NEAR(met->z, c.z, 1e-8) << c.hints << " hints";
    EXPECT_EQ(met->x, 1.0);
  }
}

TEST(MovedFaceMeeting, StartOnEverySurfaceIsReturnedUnchanged) {
  const std::vector<Surface> planes{plane({0, 0, 0}, kX, kY), plane({0, 0, 0}, kY, kZ)};
  std::vector<ParameterHint> hints(2);
  const Point3 start(0, 4, 0);
  auto met = check_moved_faces_meet(start, pointers(planes), hints, 1.0, 0.0);
  ASSERT_TRUE(met.has_value());
  // Exact equality holds because a zero gap returns before any step is taken.
  EXPECT_EQ(*met, start);
}

TEST(MovedFaceMeeting, SignedDistanceFollowsTheNormalAndFillsTheHint) {
  const Surface s = plane({0, 0, 1}, kX, kY);
  ParameterHint hint;
  auto d = signed_distance_to_surface(s, {2, 3, -1}, hint);
  ASSERT_TRUE(d.has_value());
  EXPECT_NEAR(d->w, -2.0, 1e-12);
  EXPECT_NEAR(d->n.z, 1.0, 1e-12);
  ASSERT_TRUE(hint.has_value());
  EXPECT_NEAR(hint->x, 2.0, 1e-12);
  EXPECT_NEAR(hint->y, 3.0, 1e-12);
}

TEST(MovedFaceMeeting, SphereFootIsFoundFromAStaleHint) {
  const Surface sphere(geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 2.0}});
  ParameterHint hint = Point2(0.3, 5.0);  // far from the answer
  auto d = signed_distance_to_surface(sphere, {0, 3, 0}, hint);
  ASSERT_TRUE(d.has_value());
  // The signs of w and n flip together with the surface's orientation, which is left open here.
  EXPECT_NEAR(std::abs(d->w), 1.0, 1e-9);
  EXPECT_NEAR(std::abs(d->n.y), 1.0, 1e-9);
}

TEST(MovedFaceMeeting, RaisedCancelFlagStopsTheSearch) {
  const std::vector<Surface> planes{plane({0, 0, 0}, kX, kY)};
  std::vector<ParameterHint> hints(1);
  const CancelToken token = CancelToken::make();
  // Cancelled before the call, since the checkpoint comes ahead of the first evaluation.
  token.cancel();
  const CancelScope scope(token);
  bool cancelled = false;
  try {
    (void)check_moved_faces_meet({0, 0, 1}, pointers(planes), hints, 1.0, 0.0);
  } catch (const Cancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
