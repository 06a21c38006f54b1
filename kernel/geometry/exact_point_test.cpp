#include "kernel/geometry/exact_point.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/geometry/surface_inversion.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using testing::expect_near;
using testing::kTestPi;
using testing::kTestTwoPi;

bool matches(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= 1e-6 && std::abs(a.y - b.y) <= 1e-6 && std::abs(a.z - b.z) <= 1e-6;
}

TEST(FindParameter, FoundParametersMapBackToThePoint) {
  testing::Lcg random(17);
  for (const auto& [name, surface] : testing::every_kind()) {
    for (int k = 0; k < 5; ++k) {
      const Point2 uv =
          testing::interior(surface, random.uniform(0.15, 0.85), random.uniform(0.15, 0.85));
      const Point3 p = surface.evaluate(uv.x, uv.y);
      for (const std::optional<Point2> hint :
           {std::optional<Point2>(), std::optional(Point2(uv.x + 0.03, uv.y - 0.03))}) {
        const std::optional<Point2> found = find_parameter(surface, p, hint, 100);
        ASSERT_TRUE(found.has_value()) << name << (hint ? " hinted" : " free");
        EXPECT_TRUE(matches(surface.evaluate(found->x, found->y), p)) << name;
      }
    }
  }
}

TEST(FindParameter, PointsOffTheSurfaceHaveNoParameter) {
  const Surface plane = Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(find_parameter(plane, {0.3, 0.4, 1e-7}, std::nullopt, 100), std::optional(Point2(0.3, 0.4)));
  EXPECT_FALSE(find_parameter(plane, {0.3, 0.4, 2e-6}, std::nullopt, 100).has_value());
  EXPECT_EQ(find_parameter(plane, {2, 3, 0}, std::nullopt, 100), std::optional(Point2(2, 3)));
  const Surface flat = Plane{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(find_parameter(flat, {0.5, 0, 0}, std::nullopt, 100).has_value());

  testing::Lcg random(23);
  for (const Surface& surface :
       {Surface(testing::test_bspline()), Surface(testing::test_nurbs()), Surface(testing::test_tspline()),
        Surface(testing::test_revolution(true, testing::affine_placement())),
        Surface(testing::test_sphere(false, testing::affine_placement())),
        Surface(testing::test_torus(true, testing::similar_placement()))}) {
    const Point2 uv = testing::interior(surface, random.uniform(0.2, 0.8), random.uniform(0.2, 0.8));
    const Point3 off = surface.evaluate(uv.x, uv.y) + normal(surface, uv.x, uv.y) * 1e-3;
    EXPECT_FALSE(find_parameter(surface, off, std::nullopt, 100).has_value());
    EXPECT_FALSE(find_parameter(surface, off, uv, 100).has_value());
  }
}

TEST(FindParameter, ExchangedOrientationExchangesTheAnswer) {
  const Matrix4 m = testing::affine_placement();
  const std::vector<std::pair<Surface, Surface>> pairs{
      {testing::test_revolution(true, m), testing::test_revolution(false, m)},
      {testing::test_sphere(true, m), testing::test_sphere(false, m)},
      {testing::test_torus(true, m), testing::test_torus(false, m)},
      {testing::test_spindle_torus(true, m), testing::test_spindle_torus(false, m)}};
  for (const auto& [forward, exchanged] : pairs) {
    const Point3 p = forward.evaluate(0.45, 1.3);
    const std::optional<Point2> a = find_parameter(forward, p, Point2(0.4, 1.2), 100);
    const std::optional<Point2> b = find_parameter(exchanged, p, Point2(1.2, 0.4), 100);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_NEAR(b->x, a->y, 1e-12);
    EXPECT_NEAR(b->y, a->x, 1e-12);
    EXPECT_NEAR(a->x, 0.45, 1e-7);
    EXPECT_NEAR(a->y, 1.3, 1e-7);
  }
}

TEST(FindParameter, SphereAnglesAtThePoleAndTheSeam) {
  const Surface sphere = SphericalSurface{{{0, 0, 0}, 2.0}, Matrix4::identity(), true};
  EXPECT_EQ(find_parameter(sphere, {0, 0, 2}, std::nullopt, 100), std::optional(Point2(0, 0)));
  EXPECT_EQ(find_parameter(sphere, {0, 0, -2}, Point2(1, 0.7), 100), std::optional(Point2(kTestPi, 0.7)));
  const Point3 seam{2 * std::sin(1.0), 0, 2 * std::cos(1.0)};
  EXPECT_NEAR(find_parameter(sphere, seam, std::nullopt, 100)->y, kTestTwoPi, 1e-15);
  EXPECT_NEAR(find_parameter(sphere, seam, Point2(0, 0), 100)->y, 0.0, 1e-15);
  // With the parameters exchanged the azimuth is u, and so is its hint.
  const Surface exchanged = SphericalSurface{{{0, 0, 0}, 2.0}, Matrix4::identity(), false};
  EXPECT_NEAR(find_parameter(exchanged, seam, Point2(0, 6), 100)->x, 0.0, 1e-15);
}

// A point a few nanometres off a ring torus is found at its foot wherever
// on the tube it lies, and one farther off than the tolerance is not: at
// the tube's top and bottom, and about the axis near 0 and π, an angle read
// from one coordinate alone loses half its digits.
TEST(FindParameter, TorusPointsJustOffTheTubeAreFoundAtTheirFeetEverywhere) {
  const Surface torus = ToroidalSurface{Torus{{0, 0, 0}, 10.0, 3.0}, Matrix4::identity(), true};
  for (const double phi : {0.0, 1e-9, 2.0, kTestPi, kTestTwoPi - 1e-9})
    for (const double psi : {0.0, 1.0, kTestPi / 2, kTestPi, 3 * kTestPi / 2})
      for (const double off : {5e-9, -5e-9, 5e-7, 2e-6}) {
        SCOPED_TRACE(::testing::Message() << "phi " << phi << " psi " << psi << " off " << off);
        const Point3 foot = torus.evaluate(phi, psi);
        const Point3 p = foot + normal(torus, phi, psi) * off;
        const std::optional<Point2> found = find_parameter(torus, p, std::nullopt, 100);
        if (off > 1e-6) {
          EXPECT_FALSE(found.has_value());
          continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_LT(core::distance(torus.evaluate(found->x, found->y), foot), 1e-12);
      }
}

TEST(FindParameter, RevolutionPolesAndTheAxis) {
  const Surface sphere = testing::revolved_half_circle();
  EXPECT_EQ(find_parameter(sphere, {0, 0, 1}, std::nullopt, 100), std::optional(Point2(0, 0)));
  EXPECT_EQ(find_parameter(sphere, {0, 0, 1}, Point2(0.1, 2.5), 100), std::optional(Point2(0, 2.5)));
  EXPECT_EQ(find_parameter(sphere, {0, 0, -1}, std::nullopt, 100), std::optional(Point2(1, kTestTwoPi)));
  // A profile crossing the axis at t = 1/3: the angle of a point there is
  // the hint's, or 0.
  const Surface crossing = RevolutedCurve{
      {Line<Point3>{{-1, 0, 0}, {2, 0, 1}}, {{0, 0, 0}, {0, 0, 1}}}, Matrix4::identity(), true};
  const Point3 apex{0, 0, 1.0 / 3.0};
  for (const std::optional<Point2> hint : {std::optional<Point2>(), std::optional(Point2(0.3, 1.5))}) {
    const std::optional<Point2> found = find_parameter(crossing, apex, hint, 100);
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(found->x, 1.0 / 3.0, 1e-6);
    EXPECT_EQ(found->y, hint ? 1.5 : 0.0);
  }
}

// A walk along a turned half disc's edge comes from its pole, and a point
// beside the pole has the pole for its nearest sample: a start there gives
// the profile no rate of distance from the axis nor of height, and the
// search still finds every point of the surface, with a hint or without.
TEST(FindParameter, RevolutionPointsFromAHintAtAPole) {
  const Surface sphere = testing::revolved_half_circle();
  for (const std::optional<Point2> hint :
       {std::optional<Point2>(), std::optional(Point2(0, 2.5)), std::optional(Point2(1, 2.5)),
        std::optional(Point2(0, 0)), std::optional(Point2(1, kTestTwoPi))})
    for (const double t : {0.002, 0.3, 0.998})
      for (const double angle : {0.0, 0.7, 4.0}) {
        const Point3 p = sphere.evaluate(t, angle);
        const std::optional<Point2> found = find_parameter(sphere, p, hint, 100);
        ASSERT_TRUE(found.has_value()) << (hint ? hint->y : -1.0) << " " << t << " " << angle;
        EXPECT_TRUE(matches(sphere.evaluate(found->x, found->y), p)) << t << " " << angle;
        EXPECT_NEAR(found->x, t, 1e-9) << t << " " << angle;
      }
}

TEST(FindParameter, SplineArmsAgreeWithTheRationalInversion) {
  // The polynomial arm runs the rational search on unit weights: the same
  // answers, and the rational arm is that search.
  const BsplineSurface<Point3> b = testing::test_bspline();
  const NurbsSurface n = testing::test_nurbs();
  testing::Lcg random(29);
  for (int k = 0; k < 8; ++k) {
    const Point2 uv(random.uniform(0, 1), random.uniform(0, 1));
    const Point2 hint(random.uniform(0, 1), random.uniform(0, 1));
    const Point3 pb = b.evaluate(uv.x, uv.y), pn = n.evaluate(uv.x, uv.y);
    const std::optional<Point2> found = bspline_find_parameter(b, pb, hint, 100);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(matches(b.evaluate(found->x, found->y), pb));
    EXPECT_EQ(nurbs_find_parameter(n, pn, hint, 100), search_parameter(n, pn, hint, 100));
  }
}

TEST(FindParameter, TrialCountZeroStillLeavesTheBoundedPhaseFourSteps) {
  // A point a few 1e-5 from the hint: one Gauss–Newton step cannot see its
  // own convergence, and the bounded phase settles in its 4 accepted steps.
  const BsplineSurface<Point3> b = testing::test_bspline();
  for (const double d : {5e-6, 2e-5, 1e-4}) {
    const Point3 p = b.evaluate(0.5 + d, 0.5 - d / 2);
    const std::optional<Point2> found = bspline_find_parameter(b, p, Point2(0.5, 0.5), 0);
    ASSERT_TRUE(found.has_value()) << d;
    EXPECT_TRUE(matches(b.evaluate(found->x, found->y), p));
  }
}

TEST(FindParameter, SingularPlacementStops) {
  const Surface torus = ToroidalSurface{{{0, 0, 0}, 3.0, 1.0}, Matrix4::from_scale(0), true};
  EXPECT_NE(testing::stop_text([&] { (void)find_parameter(torus, {1, 1, 1}, std::nullopt, 10); }),
            "<no stop>");
}

// The search made once per plane answers every point as find_parameter
// does, bit for bit: on the plane, within and beyond 1e-6 off it, for a
// skewed, stretched frame far from the origin as for the plain one. A frame
// whose sides are parallel has no normal: neither search stops there, and
// neither answers.
TEST(PlaneParameterSearch, AnswersAsFindParameterToTheBit) {
  const Plane planes[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{1e4, -3e3, 250.5}, {1e4 + 3.7, -3e3 + 0.2, 251.1}, {1e4 + 0.9, -3e3 + 5.3, 249.8}},
      {{0.1, 0.2, 0.3}, {0.1, 0.2 + 1e-3, 0.3}, {0.1 + 2e-3, 0.2, 0.3 + 7e-4}},
  };
  for (const Plane& plane : planes) {
    const PlaneParameterSearch search(plane);
    const Surface surface = plane;
    const Vector3 a = plane.p - plane.o, b = plane.q - plane.o;
    const Vector3 n = core::normalize(core::cross(a, b));
    int found = 0, refused = 0;
    for (const double u : {-2.5, 0.0, 0.3, 1.0 / 3.0, 17.0})
      for (const double v : {-0.7, 0.0, 0.55, 4.0})
        for (const double off : {0.0, 3e-7, -9e-7, 2e-6, -5e-3}) {
          const Point3 p = plane.o + a * u + b * v + n * off;
          const std::optional<Point2> once = search.find(p);
          const std::optional<Point2> each = find_parameter(surface, p, Point2(u, v), 100);
          ASSERT_EQ(once.has_value(), each.has_value()) << u << " " << v << " " << off;
          if (once) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(once->x), std::bit_cast<std::uint64_t>(each->x));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(once->y), std::bit_cast<std::uint64_t>(each->y));
            ++found;
          } else {
            ++refused;
          }
        }
    EXPECT_GT(found, 0);
    EXPECT_GT(refused, 0);
  }
  const Plane flat{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  for (const Point3& p : {Point3(1, 1, 1), Point3(1, 0, 0)}) {
    EXPECT_EQ(testing::stop_text([&] { EXPECT_FALSE(PlaneParameterSearch(flat).find(p)); }), "<no stop>");
    EXPECT_EQ(testing::stop_text([&] { EXPECT_FALSE(find_parameter(Surface(flat), p, std::nullopt, 10)); }),
              "<no stop>");
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
