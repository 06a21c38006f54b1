/*
 * Checks both sampled distances on curves simple enough to work out by hand, covering the last
 * sample, a point between two samples, input that is not a number, and cancellation during the
 * surface measurement.
 */
#include "kernel/fillet/geometry/curve_distance.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::bent_cylinder_patch;
using testing::plane_patch;
using testing::rational_line;

TEST(MaxDistanceToSurface, ZeroForACurveOnTheSurface) {
  const NurbsSurface patch = bent_cylinder_patch();
  // The segment is drawn in the patch's own parameters, so each sample coincides with its foot up
  // to rounding.
  const FilletCurve on_patch = ParameterCurve{patch, {0.1, 0.2}, {0.9, 0.7}};
  EXPECT_NEAR(max_distance_to_surface(on_patch, patch), 0.0, 1e-9);
}

TEST(MaxDistanceToSurface, LargestGapOverSamplesIncludingTheEnd) {
  // Rising from the plane z = 0 to height 3 over the knots 2 … 5: the last
  // sample, t = 5, carries the largest gap.
  const NurbsSurface plane = plane_patch({-1, -1, 0}, {8, 0, 0}, {0, 8, 0});
  // The end point (3, 0, 3) has its foot at (3, 0, 0), well inside the patch, so the gap there is
  // the full height 3.
  const FilletCurve rising = rational_line({0, 0, 0}, {3, 0, 3}, 2.0, 5.0);
  EXPECT_NEAR(max_distance_to_surface(rising, plane), 3.0, 1e-12);
}

TEST(MinSquaredDistanceToPoint, SamplesEveryTwentyFourthOfTheRange) {
  // x follows t on the knots 2 … 5, so the samples lie at x = 2, 2.125, … 5.
  const FilletCurve line = rational_line({2, 0, 0}, {5, 0, 0}, 2.0, 5.0);
  // The point stands one unit beside the sample at x = 2.125, so only the offset in y counts.
  EXPECT_NEAR(min_squared_distance_to_point(line, {2.125, 1, 0}), 1.0, 1e-12);
  // 2.2 falls between the samples 2.125 and 2.25. The nearer one is 0.05 away, which gives 1.0025,
  // where the continuous line would give 1.
  EXPECT_NEAR(min_squared_distance_to_point(line, {2.2, 1, 0}), 1.0 + 0.05 * 0.05, 1e-12);
  EXPECT_NEAR(min_squared_distance_to_point(line, {5, 0, 2}), 4.0, 1e-12);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each squared distance is NaN and loses its comparison, so the starting infinity comes back.
  EXPECT_EQ(min_squared_distance_to_point(line, {nan, 0, 0}),
            std::numeric_limits<double>::infinity());
}

TEST(MaxDistanceToSurface, StopsWhenCancelled) {
  const CancelToken token = CancelToken::make();
  // Cancelling before the measurement starts means its first checkpoint already throws.
  token.cancel();
  const CancelScope scope(token);
  const NurbsSurface plane = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  bool cancelled = false;
  try {
    (void)max_distance_to_surface(rational_line({0, 0, 0}, {1, 0, 0}), plane);
  } catch (const Cancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
