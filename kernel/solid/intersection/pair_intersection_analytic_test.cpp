#include "kernel/solid/intersection/pair_intersection_analytic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/geometry/plane.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/pair_intersection_test_surfaces.hpp"

namespace vantorel::kernel::solid {
namespace {

using geometry::Plane;
using geometry::Surface;
using testing::quarter_cylinder;

double axis_distance(const Point3& p) { return std::hypot(p.x, p.y); }

// Points a little off the circle where the plane z = h·(1 + 0.3x) cuts the
// cylinder of radius 2, each with the circle's tangent as direction.
struct CutCase {
  const char* name;
  Plane plane;
  double slope;  // dz/dx of the plane
};

TEST(PlaneExtrusionCrossing, GivesThePlaneSearchesPointOnBothSurfaces) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const CutCase cases[] = {
      {"level", Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, 0.0},
      {"tilted", Plane{{0, 0, 2}, {1, 0, 2.3}, {0, 1, 2}}, 0.3},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [first, second] : {std::pair{Surface(c.plane), side}, std::pair{side, Surface(c.plane)}}) {
      const std::optional<PlaneExtrusionCrossing> crossing = PlaneExtrusionCrossing::of(first, second);
      ASSERT_TRUE(crossing);
      std::optional<double> seed;
      for (double a = 0.05; a < std::numbers::pi / 2; a += 0.1) {
        const Point3 p{2.01 * std::cos(a), 2.01 * std::sin(a), 2.0 + c.slope * 2.01 * std::cos(a) + 0.004};
        const Vector3 d{-std::sin(a), std::cos(a), -c.slope * std::sin(a)};
        const std::optional<Point3> x = crossing->point_in_plane(p, d, seed);
        ASSERT_TRUE(x);
        EXPECT_NEAR(axis_distance(*x), 2.0, 1e-12);
        EXPECT_NEAR(x->z, 2.0 + c.slope * x->x, 1e-12);
        EXPECT_NEAR(core::dot(*x - p, d), 0.0, 1e-12);
        const std::optional<IntersectionPoint> general = point_on_both_surfaces(first, second, p, d);
        ASSERT_TRUE(general);
        EXPECT_LT(core::distance(general->point, *x), 1e-9);
      }
    }
  }
}

TEST(PlaneExtrusionCrossing, OnlyPlanesThatTheSweepCrossesOnTheSurface) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  // The sweep runs along this plane: no single crossing over the curve.
  EXPECT_FALSE(PlaneExtrusionCrossing::of(Plane{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}}, side));
  EXPECT_FALSE(PlaneExtrusionCrossing::of(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                          Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}));
  // A plane beyond the sweep's ends, or a point past the arc's end, has no
  // crossing on the surface: the general search decides there.
  const auto above = PlaneExtrusionCrossing::of(Plane{{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}, side);
  ASSERT_TRUE(above);
  std::optional<double> seed;
  EXPECT_FALSE(above->point_in_plane({2, 0.1, 9}, {0, 1, 0}, seed));
  const auto level = PlaneExtrusionCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, side);
  ASSERT_TRUE(level);
  EXPECT_FALSE(level->point_in_plane({2, -0.5, 2}, {0, 1, 0}, seed));
  EXPECT_FALSE(seed);
}

}  // namespace
}  // namespace vantorel::kernel::solid
