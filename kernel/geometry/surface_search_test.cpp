#include "kernel/geometry/surface_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using testing::expect_near;
using testing::kTestPi;
using testing::kTestTwoPi;

// P − S(found) along the normal at the found parameters.
void expect_orthogonal(const Surface& surface, const Point3& p, const Point2& found,
                       const std::string& what) {
  const Vector3 n = normal(surface, found.x, found.y);
  const Vector3 d = p - surface.evaluate(found.x, found.y);
  EXPECT_LE(core::magnitude(core::cross(d, n)), 1e-8) << what;
}

// The smallest distance from P to a 40 × 40 sample grid over the range.
double sampled_distance(const Surface& surface, const Point3& p) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j) {
      const Point2 uv = testing::interior(surface, i / 40.0, j / 40.0);
      best = std::min(best, core::distance(p, surface.evaluate(uv.x, uv.y)));
    }
  return best;
}

TEST(NearestParameter, FindsTheFootPointWithAndWithoutAHint) {
  testing::Lcg random(3);
  for (const auto& [name, surface] : testing::every_kind()) {
    for (int k = 0; k < 5; ++k) {
      const Point2 uv =
          testing::interior(surface, random.uniform(0.2, 0.8), random.uniform(0.2, 0.8));
      const Point3 foot = surface.evaluate(uv.x, uv.y);
      const Point3 p = foot + normal(surface, uv.x, uv.y) * random.uniform(-0.05, 0.05);

      const std::optional<Point2> hinted =
          nearest_parameter(surface, p, Point2(uv.x + 0.02, uv.y - 0.02), 100);
      ASSERT_TRUE(hinted.has_value()) << name;
      expect_orthogonal(surface, p, *hinted, name + " hinted");
      expect_near(surface.evaluate(hinted->x, hinted->y), foot, 1e-6, name + " hinted");

      if (name.starts_with("spindle")) continue;  // its inner sheet overlaps the outer one
      const std::optional<Point2> free = nearest_parameter(surface, p, std::nullopt, 100);
      ASSERT_TRUE(free.has_value()) << name;
      expect_orthogonal(surface, p, *free, name + " free");
      EXPECT_LE(core::distance(p, surface.evaluate(free->x, free->y)),
                sampled_distance(surface, p) + 1e-9)
          << name;
    }
  }
}

TEST(NearestParameter, ExchangedOrientationExchangesTheAnswer) {
  for (int which = 0; which < 3; ++which) {
    const Matrix4 m = testing::placement(which);
    const std::vector<std::pair<Surface, Surface>> pairs{
        {testing::test_revolution(true, m), testing::test_revolution(false, m)},
        {testing::test_sphere(true, m), testing::test_sphere(false, m)},
        {testing::test_torus(true, m), testing::test_torus(false, m)},
        {testing::test_spindle_torus(true, m), testing::test_spindle_torus(false, m)}};
    for (const auto& [forward, exchanged] : pairs) {
      const Point3 p = forward.evaluate(0.45, 1.3) + Vector3{0.01, -0.02, 0.015};
      for (const std::optional<Point2> hint : {std::optional<Point2>(), std::optional(Point2(0.4, 1.2))}) {
        const std::optional<Point2> a = nearest_parameter(forward, p, hint, 100);
        const std::optional<Point2> b = nearest_parameter(
            exchanged, p, hint ? std::optional(Point2(hint->y, hint->x)) : std::nullopt, 100);
        ASSERT_TRUE(a.has_value() && b.has_value()) << testing::placement_name(which);
        EXPECT_NEAR(b->x, a->y, 1e-9) << testing::placement_name(which);
        EXPECT_NEAR(b->y, a->x, 1e-9) << testing::placement_name(which);
      }
    }
  }
}

TEST(NearestParameter, HintIsReadInTheSurfacesOwnOrder) {
  // A point just below the azimuth's zero direction starts near 2π; a hint
  // near azimuth 0 brings it back by a whole turn, whichever component of
  // the surface's (u, v) the azimuth is.
  const Point3 p{std::sin(1.0) * std::cos(-0.05), std::sin(1.0) * std::sin(-0.05), std::cos(1.0)};
  const Surface forward = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), true};
  const Surface exchanged = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), false};
  EXPECT_NEAR(nearest_parameter(forward, p, std::nullopt, 100)->y, kTestTwoPi - 0.05, 1e-9);
  EXPECT_NEAR(nearest_parameter(forward, p, Point2(1.0, 0.0), 100)->y, -0.05, 1e-9);
  // (φ, θ) = (0, 6): read in the entity's order, the 6 would pull the
  // azimuth back to 2π − 0.05.
  EXPECT_NEAR(nearest_parameter(exchanged, p, Point2(0.0, 6.0), 100)->x, -0.05, 1e-9);

  // Exchanged torus: u is the tube angle ψ, v the angle φ about the axis.
  const Surface torus = ToroidalSurface{{{0, 0, 0}, 3.0, 1.0}, Matrix4::identity(), false};
  const Point3 q = torus.evaluate(-0.1, 6.2);
  const std::optional<Point2> near_hint = nearest_parameter(torus, q, Point2(0.0, 6.2), 100);
  ASSERT_TRUE(near_hint.has_value());
  EXPECT_NEAR(near_hint->x, -0.1, 1e-9);
  EXPECT_NEAR(near_hint->y, 6.2, 1e-9);
  // Without a hint both angles start in [0, 2π).
  const std::optional<Point2> free = nearest_parameter(torus, q, std::nullopt, 100);
  ASSERT_TRUE(free.has_value());
  EXPECT_NEAR(free->x, kTestTwoPi - 0.1, 1e-9);
  EXPECT_NEAR(free->y, 6.2, 1e-9);
}

TEST(NearestParameter, PlaneProjectsOrthogonallyIgnoringHintAndTrials) {
  const Surface plane = Plane{{0, 0, 0}, {2, 0, 0}, {0, 1, 1}};
  const Point3 p{5, 3, -1};  // above the plane, beyond its corner q
  const std::optional<Point2> a = nearest_parameter(plane, p, std::nullopt, 0);
  const std::optional<Point2> b = nearest_parameter(plane, p, Point2(-7, 9), 100);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(*a, *b);
  EXPECT_NEAR(a->x, 2.5, 1e-12);
  EXPECT_NEAR(a->y, 1.0, 1e-12);
  expect_orthogonal(plane, p, *a, "plane");
}

TEST(PlaneCoordinates, PlanesAskedForAgainAmongOthersKeepTheirOwnAnswersToTheBit) {
  // More planes than a thread keeps, two of them one unit in the last place
  // apart, asked for in turns with repeats; every answer must be the one a
  // thread that never saw another plane gives.
  std::vector<Plane> planes{
      {{1, 0, 0}, {2, 0.5, 0.2}, {0.8, 1.5, 0.4}},
      {{1, 0, 0}, {2, 0.5, 0.2}, {std::nextafter(0.8, 1.0), 1.5, 0.4}},
      {{0, 0, 0}, {2, 0, 0}, {0, 1, 1}},
      {{0, 0, 0.5}, {1, 0, 0.5}, {0, 1, 0.5}},
      {{-3, 2, 1}, {-1, 2.5, 1.25}, {-3, 4, -0.5}},
      {{0.1, 0.2, 0.3}, {0.1, 1.2, 0.3}, {0.1, 0.2, 2.3}},
  };
  std::vector<Point3> points;
  for (int k = 0; k < 3; ++k) points.push_back({0.7 * k - 0.4, 1.1 - 0.5 * k, 0.25 * k + 0.05});
  std::vector<Vector3> alone;
  for (const Plane& plane : planes)
    for (const Point3& p : points) {
      Vector3 c;
      std::thread([&] { c = plane_coordinates(plane, p); }).join();
      alone.push_back(c);
    }
  const std::size_t order[] = {0, 1, 0, 2, 3, 4, 5, 1, 1, 0, 5, 2, 4, 3, 0, 1};
  for (const std::size_t i : order)
    for (std::size_t k = 0; k < points.size(); ++k) {
      const Vector3 c = plane_coordinates(planes[i], points[k]);
      EXPECT_EQ(std::memcmp(&c, &alone[i * points.size() + k], sizeof c), 0)
          << "plane " << i << ", point " << k;
    }
  EXPECT_NE(std::memcmp(&alone[0], &alone[points.size()], sizeof(Vector3)), 0)
      << "the neighbouring planes should differ somewhere in their answers";
}

TEST(NearestParameter, SeededRationalSearchGivesTheSeedsPointToTheBit) {
  // Seeds inside, on inner knots (v = 0.4; the sphere's equator u = 0.5),
  // on corners and outside the rectangle; points near and far.
  const std::vector<NurbsSurface> surfaces{
      testing::test_nurbs(), *nurbs_surface_from_sphere(Sphere{{0.2, -0.1, 0.3}, 1.5}),
      *nurbs_surface_from_torus(Torus{{0, 0, 0}, 3.0, 1.0})};
  const Point2 seeds[] = {{0.3, 0.7}, {0.61, 0.4}, {0.5, 0.25}, {0.0, 0.0}, {1.0, 1.0}, {-0.2, 1.3}};
  const Point3 points[] = {{1.4, 0.9, 0.6}, {-2.0, 0.5, 3.0}, {0.2, -0.1, 1.9}};
  int answered = 0;
  for (std::size_t i = 0; i < surfaces.size(); ++i)
    for (const Point2& seed : seeds)
      for (const Point3& p : points) {
        Point3 at_seed;
        const auto found = nearest_parameter_from(surfaces[i], p, seed, 100, at_seed);
        const auto plain = nearest_parameter(Surface(surfaces[i]), p, seed, 100);
        ASSERT_EQ(found.has_value(), plain.has_value()) << i;
        if (found) {
          ++answered;
          EXPECT_EQ(std::memcmp(&*found, &*plain, sizeof(Point2)), 0) << i;
        }
        const Point3 evaluated = surfaces[i].evaluate(seed.x, seed.y);
        EXPECT_EQ(std::memcmp(&at_seed, &evaluated, sizeof(Point3)), 0)
            << "surface " << i << " at (" << seed.x << ", " << seed.y << ")";
      }
  EXPECT_GE(answered, 15);  // far points and seeds across the poles may fail
}

// A unit circle of nine weighted points swept from z = 0 to z = 2: the
// rational cylinder the hole and boss features cut and add.
NurbsSurface swept_cylinder() {
  const double w = std::sqrt(0.5);
  const Point3 ring[] = {{1, 0, 0},  {1, 1, 0},   {0, 1, 0},  {-1, 1, 0}, {-1, 0, 0},
                         {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}};
  std::vector<std::vector<core::Vector4>> rows;
  for (std::size_t i = 0; i < 9; ++i) {
    const double weight = i % 2 == 0 ? 1.0 : w;
    rows.push_back({core::to_homogeneous(ring[i], weight),
                    core::to_homogeneous(ring[i] + Vector3(0, 0, 2), weight)});
  }
  // Knots off [0, 1] in both directions, and unequal, so that a search over
  // another rectangle starts elsewhere.
  return NurbsSurface(KnotVec::from_vec({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}),
                      KnotVec::from_vec({-1, -1, 1, 1}), rows);
}

TEST(NearestParameter, UnhintedRationalSearchStartsFromThePresearchOverTheSurfacesRange) {
  // The unhinted search must be the presearch over the range the model
  // surface reports followed by the foot-point iteration, to the bit:
  // intersection points and the bodies made from them rest on its answers.
  const std::vector<NurbsSurface> surfaces{
      testing::test_nurbs(), swept_cylinder(),
      *nurbs_surface_from_sphere(Sphere{{0.2, -0.1, 0.3}, 1.5}),
      *nurbs_surface_from_torus(Torus{{0, 0, 0}, 3.0, 1.0})};
  const Point3 points[] = {{1.4, 0.9, 0.6}, {-2.0, 0.5, 3.0}, {0.2, -0.1, 1.9}, {0.7, -0.7, 1.0},
                           {3.1, 0.2, -0.4}, {0.0, 0.0, 0.5}};
  int answered = 0;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    const Surface surface(surfaces[i]);
    const auto [u_range, v_range] = surface.parameter_range();
    for (const Point3& p : points) {
      const Point2 start = surfaces[i].nearest_parameter_presearch(
          p, u_range.first.value, u_range.second.value, v_range.first.value,
          v_range.second.value);
      const auto expected = surfaces[i].search_nearest_parameter(p, start, 100);
      const auto found = nearest_parameter(surface, p, std::nullopt, 100);
      ASSERT_EQ(found.has_value(), expected.has_value()) << i;
      if (found) {
        ++answered;
        EXPECT_EQ(std::memcmp(&*found, &*expected, sizeof(Point2)), 0)
            << "surface " << i << " point (" << p.x << ", " << p.y << ", " << p.z << ")";
      }
    }
  }
  EXPECT_GE(answered, 18);
}

TEST(NearestParameter, ClosedFormStartsOfTheSphere) {
  const Surface sphere = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), true};
  // Within 1e-3 of the centre the start is the pole, where N vanishes.
  EXPECT_FALSE(nearest_parameter(sphere, {0.0005, 0.0002, 0.0001}, std::nullopt, 100).has_value());
  EXPECT_FALSE(nearest_parameter(sphere, {0, 0, 3}, Point2(0.3, 0.3), 100).has_value());
  // d_y = 0 with d_x > 0 starts at azimuth 2π, not 0.
  const std::optional<Point2> seam = nearest_parameter(sphere, {2, 0, 0.5}, std::nullopt, 100);
  ASSERT_TRUE(seam.has_value());
  EXPECT_NEAR(seam->y, kTestTwoPi, 1e-12);
}

TEST(NearestParameter, RingTorusHasNoAnswerOnItsAxisOrCoreCircle) {
  const Surface ring = testing::test_torus(true, testing::similar_placement());
  const Matrix4 m = testing::similar_placement();
  EXPECT_FALSE(nearest_parameter(ring, core::transform_point(m, {0, 0, 2.5}), std::nullopt, 100));
  EXPECT_FALSE(nearest_parameter(ring, core::transform_point(m, {0, 3, 1}), Point2(1, 1), 100));
  // Just inside the core circle the tube angle starts on the inner half.
  const std::optional<Point2> inner =
      nearest_parameter(ring, core::transform_point(m, {2.9, 0, 1.01}), std::nullopt, 100);
  ASSERT_TRUE(inner.has_value());
  EXPECT_GT(inner->y, kTestPi / 2);
  EXPECT_LT(inner->y, 3 * kTestPi / 2);
}

TEST(AngleParameterNear, TakesTheNearerTubeCircleAndTheHintOnTheAxis) {
  const Torus spindle{{0, 0, 0}, 1.0, 2.0};
  const TorusAngles on_axis = angle_parameter_near(spindle, {0, 0, 0.5}, Point2(0.7, 10.0));
  EXPECT_EQ(on_axis.angles.x, 0.7);
  EXPECT_NEAR(on_axis.angles.y, std::atan2(0.5, -1.0) + kTestTwoPi * 1, 1e-12);
  EXPECT_EQ(angle_parameter_near(spindle, {0, 0, 0.5}, std::nullopt).angles.x, 0.0);
  // Near the axis on the +x side, the tube circle on the far (−x) side is
  // nearer for this wide tube: the angle about the axis turns by π.
  const TorusAngles far = angle_parameter_near(spindle, {0.2, 0, 0}, std::nullopt);
  EXPECT_NEAR(far.angles.x, kTestPi, 1e-12);
  EXPECT_NEAR(far.angles.y, kTestPi, 1e-12);
  EXPECT_NEAR(far.distance, 0.8, 1e-12);
}

TEST(NearestParameter, RevolutionFallsBackToAnExactHint) {
  // The profile crosses the axis at t = 1/3; there neither search settles,
  // but the hint's point is P itself.
  const Surface crossing = RevolutedCurve{
      {Line<Point3>{{-1, 0, 0}, {2, 0, 1}}, {{0, 0, 0}, {0, 0, 1}}}, Matrix4::identity(), true};
  const Point2 hint(1.0 / 3.0, 0.8);
  const Point3 p = crossing.evaluate(hint.x, hint.y);
  EXPECT_EQ(nearest_parameter(crossing, p, hint, 100), std::optional(hint));
}

TEST(NearestParameter, SplineGridThatDoesNotFitItsKnotsStops) {
  const Surface broken = BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({0, 1}), KnotVec::from_vec({0, 0, 1, 1}),
      {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 2, 0}, {1, 2, 0}}});
  EXPECT_NE(testing::stop_text([&] { (void)nearest_parameter(broken, {0, 0, 0}, std::nullopt, 10); }),
            "<no stop>");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
