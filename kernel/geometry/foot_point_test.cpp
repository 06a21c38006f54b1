/*
 * Checks the foot-point iteration and the sampling search against answers known beforehand, for
 * instance because P was built by stepping from a chosen (u, v) along the normal there. The
 * iteration is started close to the foot, or at a place picked to spend the step budget, to make
 * the determinant vanish or to cross a period. The search is compared with its own grid nodes and
 * with the foot P was made from.
 */
#include "kernel/geometry/foot_point.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using testing::kTestTwoPi;

// S(u, v) + s·N = P, and P − S along the unit normal.
void expect_foot_point(const Surface& surface, const Point3& p, const FootPoint& f,
                       const std::string& what) {
  const Point3 s = surface.evaluate(f.u, f.v);
  const Vector3 n = core::cross(surface.u_derivative(f.u, f.v), surface.v_derivative(f.u, f.v));
  testing::expect_near(s + n * f.s, p, 1e-8, what + " solution");
  // The cross product with the unit normal keeps only the part of P − S that lies off the normal,
  // whatever s is; normalising makes 1e-8 a length instead of one scaled by |N|.
  EXPECT_LE(core::magnitude(core::cross(p - s, core::normalize(n))), 1e-8) << what;
}

TEST(FootPointNewton, ConvergesToAPointOnTheNormalThroughP) {
  testing::Lcg random(11);
  for (const auto& [name, surface] : testing::every_kind()) {
    for (int k = 0; k < 6; ++k) {
      const Point2 uv =
          testing::interior(surface, random.uniform(0.2, 0.8), random.uniform(0.2, 0.8));
      const double offset = random.uniform(-0.05, 0.05);
      const Point3 p = surface.evaluate(uv.x, uv.y) + normal(surface, uv.x, uv.y) * offset;
      const FootPointResult f =
          search_foot_point(surface, p, {uv.x + 0.01, uv.y - 0.01}, 100);
      ASSERT_TRUE(f.has_value()) << name;
      expect_foot_point(surface, p, *f, name);
      // Started next to it, the iteration finds the foot it was built from.
      testing::expect_near(surface.evaluate(f->u, f->v), surface.evaluate(uv.x, uv.y), 1e-7, name);
    }
  }
}

TEST(FootPointNewton, TrialCountZeroTakesExactlyOneStep) {
  const Surface surface = testing::test_bspline();
  const Point3 p = surface.evaluate(0.4, 0.6);
  // Started on the foot with s = 0, F and so Δ are zero, and the single step allowed by trials = 0
  // meets the tolerance. From (0.3, 0.5) that step moves too far and the loop ends with the budget
  // spent.
  const FootPointResult at_foot = search_foot_point(surface, p, {0.4, 0.6}, 0);
  ASSERT_TRUE(at_foot.has_value());
  EXPECT_NEAR(at_foot->u, 0.4, 1e-12);
  const FootPointResult away = search_foot_point(surface, p, {0.3, 0.5}, 0);
  ASSERT_FALSE(away.has_value());
  EXPECT_EQ(away.error(), NewtonFailure{false});
  EXPECT_TRUE(search_foot_point(surface, p, {0.3, 0.5}, 100).has_value());
}

TEST(FootPointNewton, VanishingNormalIsDegenerate) {
  const Surface sphere = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), true};
  // With s = 0 the determinant equals |N|², and at (0, 0) the normal is zero, so the very first
  // step returns the degenerate failure.
  const FootPointResult f = search_foot_point(sphere, {0.1, 0.2, 2.0}, {0.0, 0.0}, 100);
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error(), NewtonFailure{true});
}

TEST(FootPointNewton, ParametersAreNotWrapped) {
  const Surface torus = ToroidalSurface{{{0, 0, 0}, 3.0, 1.0}, Matrix4::identity(), true};
  const Point3 p = torus.evaluate(0.01, 0.5);
  // The foot lies 0.02 ahead across the seam, so u climbs from 2π − 0.01 to 2π + 0.01; a wrapped
  // result would give 0.01.
  const FootPointResult f = search_foot_point(torus, p, {kTestTwoPi - 0.01, 0.5}, 100);
  ASSERT_TRUE(f.has_value());
  EXPECT_NEAR(f->u, kTestTwoPi + 0.01, 1e-7);
}

TEST(FootPointNewton, SignedDistanceComesOutOnEitherSide) {
  const Surface plane = Plane{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};  // |N| = 4
  for (const double height : {1.0, -0.5}) {
    // Here S(u, v) = (2u, 2v, 0), so x = y = 0.5 gives u = v = 0.25, and s is height / 4: 0.25 for
    // 1.0, −0.125 for −0.5. The second derivatives vanish, so the first step lands on the solution
    // and the next confirms it.
    const std::optional<FootPoint> f = solve_foot_point(plane, {0.5, 0.5, height}, {0.1, 0.9, 0.0}, 5);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->u, 0.25, 1e-12);
    EXPECT_NEAR(f->v, 0.25, 1e-12);
    EXPECT_NEAR(f->s * 4.0, height, 1e-12);
  }
}

TEST(SampleNearestParameter, IsNoFartherThanAnyGridNodeAndNearTheFoot) {
  const Surface surface = testing::test_bspline();
  const Point3 p = surface.evaluate(0.37, 0.61) + normal(surface, 0.37, 0.61) * 0.02;
  const SampledParameter best = sample_nearest_parameter(surface, p, 0, 1, 0, 1, 16);
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j)
      EXPECT_LE(best.distance, core::distance(p, surface.evaluate(i / 16.0, j / 16.0)) + 1e-15);
  // Near its minimum the distance changes with the square of the parameter error, so u and v are
  // pinned down less sharply and get the wider tolerance.
  EXPECT_NEAR(best.distance, 0.02, 1e-9);
  EXPECT_NEAR(best.u, 0.37, 1e-6);
  EXPECT_NEAR(best.v, 0.61, 1e-6);
}

TEST(SampleNearestParameter, DegenerateRectangleSearchesAlongTheOtherDirection) {
  const Surface surface = testing::test_bspline();
  const Point3 p = surface.evaluate(0.5, 0.3);
  // With u_lo = u_hi the node spacing in u is 0 and the clamp holds every candidate at 0.5, hence
  // the exact comparison.
  const SampledParameter best = sample_nearest_parameter(surface, p, 0.5, 0.5, 0, 1, 32);
  EXPECT_EQ(best.u, 0.5);
  EXPECT_NEAR(best.v, 0.3, 1e-9);
  EXPECT_NEAR(best.distance, 0.0, 1e-9);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
