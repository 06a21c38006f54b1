/*
 * Checks prepare_sphere_operand on a ball of radius 5 about the origin, which both tests share as
 * the first operand. One test follows accepted circles through the rebuilt solid, from face and
 * edge counts to ring vertices and volume; the other lists operand pairs that must yield no solid.
 * The first test relies on the helpers' cylinders having circle vertices on the x axis.
 */
#include "kernel/adapter/booleans/sphere_operand.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/exact_edges.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;

std::vector<Shell> shells(std::vector<topology::Face> faces) { return {Shell{std::move(faces)}}; }

const std::vector<Shell> kBall = shells(solid::testing::sphere({0, 0, 0}, 5));

TEST(SphereOperand, ACircleOfTheOtherBodyBecomesTheSpheresRingOfVertices) {
  const struct {
    const char* name;
    std::vector<Shell> other;
    double ring_z;
    std::size_t faces;  // 2 per circle point
  } cases[] = {
      // The cylinder's bottom circle (two half arcs) lies on the sphere at
      // z = 4: two points, half a turn apart, each half cut in two.
      {"small circle", shells(solid::testing::cylinder(0, 0, 3, 4, 4)), 4.0, 8},
      {"great circle", shells(solid::testing::cylinder(0, 0, 5, 0, 3)), 0.0, 8},
  };
  for (const auto& c : cases) {
    const std::optional<topology::Solid> split = prepare_sphere_operand(kBall, c.other);
    // An assertion rather than an expectation, because the lines below dereference the result.
    ASSERT_TRUE(split) << c.name;
    ASSERT_EQ(split->boundaries().size(), 1u) << c.name;
    const auto& faces = split->boundaries()[0].faces;
    EXPECT_EQ(faces.size(), c.faces) << c.name;
    EXPECT_FALSE(topology::check_solid_shell(faces)) << c.name;
    const std::vector<topology::Edge> edges = UniqueEdges(split->boundaries()).collect();
    // With n ring points there are 2n sectors and 3n edges: n along the ring and n towards each
    // pole. Here n = 4, so 8 faces and 12 edges.
    EXPECT_EQ(edges.size(), c.faces / 2 * 3) << c.name;
    // The cylinder's circle vertices are among the ring points.
    std::size_t ring = 0, matched = 0;
    // Neighbouring edges repeat their end points, so each ring point is counted once. The
    // comparison is exact: ends that differ by rounding would count twice and fail the ring count.
    std::vector<Point3> seen;
    for (const auto& e : edges)
      for (const Point3& p : {e.front().point(), e.back().point()}) {
        if (std::abs(p.z - c.ring_z) > 1e-9) continue;
        bool again = false;
        for (const Point3& q : seen) again = again || q == p;
        if (again) continue;
        seen.push_back(p);
        ++ring;
        EXPECT_NEAR(core::magnitude(p - Point3(0, 0, 0)), 5.0, 1e-9) << c.name;
        // The ring's radius by Pythagoras: at z = 4 it is sqrt(25 - 16) = 3, so the cylinder's
        // vertices are (3, 0, 4) and (-3, 0, 4).
        const double r = std::sqrt(25.0 - c.ring_z * c.ring_z);
        matched += core::magnitude(p - Point3(r, 0, c.ring_z)) < 1e-9 ||
                   core::magnitude(p - Point3(-r, 0, c.ring_z)) < 1e-9;
      }
    EXPECT_EQ(ring, c.faces / 2) << c.name;
    EXPECT_EQ(matched, 2u) << c.name;
    // The full ball holds 4/3·π·5³, about 523.6, so a missing or inverted sector falls far outside
    // the 0.5 allowed for meshing.
    EXPECT_NEAR(solids_mesh_volume(split->boundaries(), 1e-3), 500.0 * std::numbers::pi / 3.0, 0.5)
        << c.name;
  }
}

TEST(SphereOperand, NothingUnlessOneSphereMeetsAPlanarCircleOfTheOther) {
  const auto box = [](Point3 lo, Point3 hi) { return solid::testing::box(lo, hi); };
  std::vector<Shell> two_balls = kBall;
  two_balls.push_back(Shell{solid::testing::sphere({20, 0, 0}, 5)});
  std::vector<Shell> other_radius = kBall;
  // Still one shell, but with a face whose radius is larger by 1e-8: even that gap must count as a
  // different sphere.
  other_radius[0].faces.push_back(solid::testing::sphere({0, 0, 0}, 5.0 + 1e-8)[0]);
  const std::vector<Shell> cylinder = shells(solid::testing::cylinder(0, 0, 3, 4, 4));
  // The crossing box has a corner at the ball's centre, so its planes cut circles on the sphere,
  // yet its straight edges follow none. In the last case the circle lies sqrt(9 + 20.25), about
  // 5.41, from the centre.
  const struct {
    const char* name;
    std::vector<Shell> x, y;
  } cases[] = {
      {"disjoint box", kBall, shells(box({10, 10, 10}, {11, 11, 11}))},
      {"box crossing it", kBall, shells(box({0, 0, 0}, {10, 10, 10}))},
      {"two shells", two_balls, cylinder},
      {"a plane face", shells(box({-5, -5, -5}, {5, 5, 5})), cylinder},
      {"radii apart", other_radius, cylinder},
      {"no faces", {Shell{}}, cylinder},
      {"circle off the sphere", kBall, shells(solid::testing::cylinder(0, 0, 3, 4.5, 4))},
  };
  for (const auto& c : cases) EXPECT_FALSE(prepare_sphere_operand(c.x, c.y)) << c.name;
}

}  // namespace
}  // namespace vantorel::kernel::adapter
