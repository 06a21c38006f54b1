/*
 * Checks the curve searches against answers known in closed form: the nearest parameter, the
 * crossing of two curves, and the Newton refinement of such a crossing. A search reports failure
 * through an empty or error result, so the tests assert success before they read a value. The
 * Newton tests also check the third unknown, lambda, which measures the gap between the curves.
 * The last test checks that a cancelled token ends the presearch with an exception.
 */
#include "kernel/fillet/geometry/curve_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/testing/test_fixtures.hpp"
#include "kernel/geometry/surface_normal.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::bent_cylinder_patch;
using testing::KnotVec;
using testing::plane_patch;
using testing::quarter_circle;
using testing::rational_line;

TEST(SearchNearestParameter, FindsTheParameterOfANearbyPoint) {
  const NurbsSurface patch = bent_cylinder_patch();
  const ParameterCurve segment{patch, {0.1, 0.2}, {0.9, 0.7}};
  // This is (0.396, 0.385); the normal has to be taken at this same point for the foot of the
  // shifted point to stay at 0.37.
  const Point2 uv = segment.parameter_at(0.37);
  // Off the segment along the surface normal, which is normal to the curve.
  const Point3 off = segment.evaluate(0.37) + geometry::normal(patch, uv.x, uv.y) * 0.2;
  struct Case {
    std::string name;
    FilletCurve curve;
    Point3 point;
    double expected;
  };
  const std::vector<Case> cases = {
      {"on a rational curve", quarter_circle(), quarter_circle().evaluate(0.3), 0.3},
      {"off a segment on a surface", segment, off, 0.37},
      // Nothing clamps the answer to the range.
      {"beyond the end of a line", rational_line({0, 0, 0}, {1, 0, 0}), {1.5, 0.2, 0}, 1.5},
  };
  for (const Case& c : cases) {
    const auto t = search_nearest_parameter(c.curve, c.point);
    ASSERT_TRUE(t) << c.name;
    EXPECT_NEAR(*t, c.expected, 1e-6) << c.name;
  }
}

TEST(SearchNearestParameter, NoneOnACurveWithoutExtent) {
  // First and last knots equal: every derivative is zero.
  const FilletCurve point_curve =
      RationalCurve::new_unchecked(KnotVec::from_vec({1.0, 1.0}), {{1, 2, 3, 1}});
  EXPECT_FALSE(search_nearest_parameter(point_curve, {0, 0, 0}));
}

TEST(SearchCurveIntersection, FindsTheCrossingOfTwoCurves) {
  const double half = std::sqrt(2.0) / 2.0;
  // The patch maps (u, v) to (u, v, 0), so the segment below traces the same diagonal as the
  // rational line and both cases share one expected parameter.
  const NurbsSurface plane = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  struct Case {
    std::string name;
    FilletCurve diagonal;
  };
  const std::vector<Case> cases = {
      {"rational line", rational_line({0, 0, 0}, {1, 1, 0})},
      {"segment on a plane", ParameterCurve{plane, {0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    const auto found = search_curve_intersection(quarter_circle(), c.diagonal);
    ASSERT_TRUE(found) << c.name;
    EXPECT_NEAR(found->first, 0.5, 1e-9) << c.name;
    EXPECT_NEAR(found->second, half, 1e-9) << c.name;
  }
}

TEST(SearchCurveIntersection, RefusesAClosestApproachOfTwoTenThousandths) {
  // The lift along z is the gap left over the crossing, so the two values bracket the acceptance
  // distance from above and below.
  for (const auto& [lift, meets] : {std::pair{2e-4, false}, std::pair{5e-5, true}}) {
    const FilletCurve lifted = rational_line({0, 0, lift}, {1, 1, lift});
    EXPECT_EQ(search_curve_intersection(quarter_circle(), lifted).has_value(), meets) << lift;
  }
}

TEST(SearchCurveIntersectionNewton, ConvergesOnATransversalCrossing) {
  const RationalCurve k = rational_line({0, 0, 0}, {2, 0, 0});
  const FilletCurve l = rational_line({1, -1, 0}, {1, 3, 0});
  // K(t) = (2t, 0, 0) and L(t) = (1, 4t − 1, 0) meet at (1, 0, 0), hence t0 = 0.5 and t1 = 0.25;
  // the start is slightly off in both.
  const auto found = search_curve_intersection_newton(k, l, Vector3{}, {0.45, 0.2, 0.0});
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->t0, 0.5, 1e-12);
  EXPECT_NEAR(found->t1, 0.25, 1e-12);
  // Lambda counts in units of L′ × K′, which has length 8 here, so this bound allows a gap of
  // 8e-6.
  EXPECT_LE(std::abs(found->lambda), 1e-6);
}

TEST(SearchCurveIntersectionNewton, MeasuresTheGapOfASkewPairAlongTheCommonNormal) {
  const RationalCurve k = rational_line({0, 0, 0}, {2, 0, 0});
  const FilletCurve l = rational_line({1, -1, 0.5}, {1, 3, 0.5});
  const auto found = search_curve_intersection_newton(k, l, Vector3{}, {0.4, 0.3, 0.0});
  ASSERT_TRUE(found);
  // W = L′ × K′ = (0, 4, 0) × (2, 0, 0) = (0, 0, −8): K − L = λ·(0, 0, 8).
  EXPECT_NEAR(found->lambda * -8.0, 0.5, 1e-12);
}

TEST(SearchCurveIntersectionNewton, ParallelCurvesMakeTheSystemSingular) {
  const RationalCurve k = rational_line({0, 0, 0}, {1, 0, 0});
  const FilletCurve l = rational_line({0, 1, 0}, {1, 1, 0});
  // Both tangents are (1, 0, 0), so L′ × K′ vanishes and no start can make the three unknowns
  // independent.
  const auto found = search_curve_intersection_newton(k, l, Vector3{}, {0.5, 0.5, 0.0});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), CurveIntersectionFailure::SingularSystem);
}

TEST(CurvePairPresearch, StopsWhenCancelled) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  // The presearch takes no token argument; this scope is what ties the token to the call, so it
  // must be alive around it.
  const CancelScope scope(token);
  bool cancelled = false;
  try {
    (void)curve_pair_presearch(quarter_circle(), quarter_circle(), Vector3{}, {0, 1}, {0, 1}, 50);
  } catch (const Cancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
