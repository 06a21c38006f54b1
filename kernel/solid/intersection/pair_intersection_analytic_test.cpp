#include "kernel/solid/intersection/pair_intersection_analytic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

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

// The quarter of the cylinder of radius r about the x axis over y, z ≥ 0,
// from x = left to x = right: u along the arc, v along x.
Surface quarter_cylinder_along_x(double r, double left, double right) {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{0, r, 0, 1}, {0, r * w, r * w, w}, {0, 0, r, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : arc) rows.push_back({{left * c.w, c.y, c.z, c.w}, {right * c.w, c.y, c.z, c.w}});
  return geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1), rows);
}

// Points a little off the curve where the cylinders x² + y² = 4 and
// y² + z² = 2.25 cross, each with the curve's tangent as direction.
TEST(ExtrusionPairCrossing, GivesThePlaneSearchesPointOnBothSurfaces) {
  const Surface upright = quarter_cylinder(2.0, -1.0, 6.0);
  const Surface lying = quarter_cylinder_along_x(1.5, -1.0, 6.0);
  for (const auto& [first, second] : {std::pair{upright, lying}, std::pair{lying, upright}}) {
    const std::optional<ExtrusionPairCrossing> crossing = ExtrusionPairCrossing::of(first, second);
    ASSERT_TRUE(crossing);
    for (const bool seeded : {false, true}) {
      SCOPED_TRACE(seeded ? "seeded by the neighbour" : "each point scanned");
      std::optional<ExtrusionPairCrossing::Seed> seed;
      for (double y = 0.05; y < 1.35; y += 0.1) {
        const double x = std::sqrt(4.0 - y * y), z = std::sqrt(2.25 - y * y);
        const Point3 p{x + 0.003, y - 0.002, z + 0.004};
        const Vector3 d{-y / x, 1.0, -y / z};
        if (!seeded) seed.reset();
        const std::optional<Point3> found = crossing->point_in_plane(p, d, seed);
        ASSERT_TRUE(found);
        ASSERT_TRUE(seed);
        EXPECT_NEAR(std::hypot(found->x, found->y), 2.0, 1e-12);
        EXPECT_NEAR(std::hypot(found->y, found->z), 1.5, 1e-12);
        EXPECT_NEAR(core::dot(*found - p, d), 0.0, 1e-12);
        const std::optional<IntersectionPoint> general = point_on_both_surfaces(first, second, p, d);
        ASSERT_TRUE(general);
        EXPECT_LT(core::distance(general->point, *found), 1e-9);
      }
    }
  }
}

TEST(ExtrusionPairCrossing, OnlyCrossingSweepsAndPointsOnBothSurfaces) {
  const Surface upright = quarter_cylinder(2.0, -1.0, 6.0);
  const Surface lying = quarter_cylinder_along_x(1.5, -1.0, 6.0);
  // Parallel sweeps, a plane and a sweep, two planes: other searches decide.
  EXPECT_FALSE(ExtrusionPairCrossing::of(upright, quarter_cylinder(1.0, 0.0, 3.0)));
  EXPECT_FALSE(ExtrusionPairCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, upright));
  EXPECT_FALSE(ExtrusionPairCrossing::of(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                         Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}));
  // The lying cylinder cut short of the upright one: the crossing lies past
  // its sweep, so there is no point and the seed stays as it was.
  const auto short_of = ExtrusionPairCrossing::of(upright, quarter_cylinder_along_x(1.5, -1.0, 1.0));
  ASSERT_TRUE(short_of);
  std::optional<ExtrusionPairCrossing::Seed> seed;
  EXPECT_FALSE(short_of->point_in_plane({1.9, 0.5, 1.4}, {-0.26, 1.0, -0.35}, seed));
  EXPECT_FALSE(seed);
}

}  // namespace
}  // namespace vantorel::kernel::solid
