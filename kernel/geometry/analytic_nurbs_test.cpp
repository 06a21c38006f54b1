/*
 * Compares the B-spline forms of planes, spheres and tori with the shapes they stand for. Landmark
 * points fix where the parameters start and which way they run, while dense sampling checks the
 * implicit equation of the sphere and the torus, which would not notice a swapped or reversed
 * parameter.
 */
#include "kernel/geometry/analytic_nurbs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Parameters including every knot of both forms and the range ends.
std::vector<double> samples() {
  // The even steps hit 0.25, 0.5 and 0.75 exactly, as i = 10, 20 and 30. The extra values fall
  // just beside a knot or range end, where a wrong choice of knot span would show.
  std::vector<double> t;
  for (int i = 0; i <= 40; ++i) t.push_back(i / 40.0);
  for (double x : {1e-9, 0.25 - 1e-9, 0.5 + 1e-9, 1.0 - 1e-9}) t.push_back(x);
  return t;
}

TEST(BsplineSurfaceFromPlane, IsThePlanesOwnParametrisation) {
  const auto s = bspline_surface_from_plane({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_EQ(s.u_knot_vec().as_slice(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(s.v_knot_vec().as_slice(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(s.control_points(),
            (std::vector<std::vector<Point3>>{{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}}));
  // Unequal parameters expose swapped axes, which would give (0.75, 0.25, 0).
  EXPECT_EQ(s.evaluate(0.25, 0.75), Point3(0.25, 0.75, 0));

  // Here p − o is (1, 0, 1) and q − o is (0, 3, 0), so (0.3, 0.6) lands on (1.3, 3.8, 3.3).
  const Plane skew{{1, 2, 3}, {2, 2, 4}, {1, 5, 3}};
  const auto t = bspline_surface_from_plane(skew);
  const Point3 expected = skew.o + (skew.p - skew.o) * 0.3 + (skew.q - skew.o) * 0.6;
  expect_near(t.evaluate(0.3, 0.6), expected, 1e-15, "skew");
}

TEST(NurbsSurfaceFromSphere, RefusesUnusableRadii) {
  struct Case {
    double radius;
    bool made;
  };
  // The lower bound is exclusive: 1e-6 itself is refused.
  for (const Case c : {Case{1e-6, false}, Case{kNaN, false}, Case{kInf, false}, Case{-1.0, false},
                       Case{2e-6, true}}) {
    EXPECT_EQ(nurbs_surface_from_sphere({{0, 0, 0}, c.radius}).has_value(), c.made) << c.radius;
  }
}

TEST(NurbsSurfaceFromSphere, UnitSphereLandmarks) {
  const auto s = *nurbs_surface_from_sphere({{0, 0, 0}, 1.0});
  EXPECT_EQ(s.u_knot_vec().as_slice(), (std::vector<double>{0, 0, 0, 0.5, 0.5, 1, 1, 1}));
  EXPECT_EQ(s.n_u(), 5u);
  EXPECT_EQ(s.n_v(), 9u);
  expect_near(s.evaluate(0.5, 0.0), {1, 0, 0}, 1e-15, "equator at +x");
  expect_near(s.evaluate(0.5, 0.25), {0, 1, 0}, 1e-15, "equator at +y");
  // At a pole the control points of the row coincide, so v has no effect. Their homogeneous z
  // equals plus or minus the weight, which makes the quotient exact and allows EXPECT_EQ.
  for (double v : {0.0, 0.2, 0.5, 0.9}) {
    EXPECT_EQ(s.evaluate(0.0, v), Point3(0, 0, 1)) << v;
    EXPECT_EQ(s.evaluate(1.0, v), Point3(0, 0, -1)) << v;
  }
}

TEST(NurbsSurfaceFromSphere, EveryPointLiesOnTheSphere) {
  // A centre away from the origin matters: an offset added without its weight would go unnoticed
  // at (0, 0, 0).
  const Sphere sphere{{1.5, -2.25, 3.0}, 2.5};
  const auto s = *nurbs_surface_from_sphere(sphere);
  for (double u : samples())
    for (double v : samples())
      EXPECT_NEAR(distance(s.evaluate(u, v), sphere.center), sphere.radius, 1e-14)
          << u << ", " << v;
}

TEST(NurbsSurfaceFromTorus, LandmarksAndRefusals) {
  const auto t = *nurbs_surface_from_torus({{0, 0, 0}, 3.0, 1.0});
  expect_near(t.evaluate(0, 0), {4, 0, 0}, 1e-15, "outer equator");
  expect_near(t.evaluate(0, 0.25), {3, 0, 1}, 1e-15, "top of the tube");
  expect_near(t.evaluate(0, 0.5), {2, 0, 0}, 1e-15, "inner equator");
  expect_near(t.evaluate(0.25, 0), {0, 4, 0}, 1e-15, "a quarter turn around");

  struct Case {
    double large, small;
    bool made;
  };
  // Each radius is tested on its own, and the last case accepts a tube wider than the large
  // radius.
  for (const Case c : {Case{3, 1e-6, false}, Case{1e-6, 1, false}, Case{kNaN, 1, false},
                       Case{3, kInf, false}, Case{1, 3, true}}) {
    EXPECT_EQ(nurbs_surface_from_torus({{0, 0, 0}, c.large, c.small}).has_value(), c.made)
        << c.large << ", " << c.small;
  }
}

TEST(NurbsSurfaceFromTorus, EveryPointLiesOnTheTorus) {
  const Torus torus{{-1.0, 0.5, 2.0}, 3.0, 1.25};
  const auto t = *nurbs_surface_from_torus(torus);
  for (double u : samples())
    for (double v : samples()) {
      const Vector3 d = t.evaluate(u, v) - torus.center;
      // Distance from the circle that runs through the middle of the tube: an offset of (4.25, 0,
      // 0) gives hypot(4.25 − 3, 0) = 1.25.
      const double tube = std::hypot(std::hypot(d.x, d.y) - torus.large_radius, d.z);
      EXPECT_NEAR(tube, torus.small_radius, 1e-14) << u << ", " << v;
    }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
