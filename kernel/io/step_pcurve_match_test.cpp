/*
 * Checks same_surface on patches that coincide, shift or swap their parameters, and
 * find_matching_pcurve on one surface curve whose entries fail for different reasons before one
 * fits.
 */
#include "kernel/io/step_pcurve_match.hpp"

#include <gtest/gtest.h>

#include "kernel/io/step_test_fixtures.hpp"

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
  // Raising the plane by 2e-6 moves z at each sampled point by twice the 1e-6 tolerance, while x
  // and y still agree.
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
  // Entry 0 has no pcurve, entry 1 lies on a sphere, and entry 2 runs along v, so its end maps to
  // (0, 1, 0) instead of (1, 0, 0). Entries 3 and 4 are alike, so comparing addresses proves that
  // the earlier one is returned.
  EXPECT_EQ(find_matching_pcurve(curve, ground), &curve.associated_geometry[3]);
  EXPECT_EQ(find_matching_pcurve(curve, plane_surface({0, 0, 1}, {1, 0, 1}, {0, 1, 1})), nullptr);
}

}  // namespace
}  // namespace vantorel::kernel::io
