#include "kernel/adapter/bodies/tolerance_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using testing::cube_shell;
using testing::inside_out;
using topology::Shell;

// Signed volume and area of a soup: the volume is positive when the
// triangles wind outward.
std::pair<double, double> volume_and_area(const TriangleSoup& soup) {
  double volume = 0, area = 0;
  for (const Triangle& t : soup) {
    volume += core::dot(t[0].to_vec(), core::cross(t[1].to_vec(), t[2].to_vec())) / 6.0;
    area += 0.5 * core::magnitude(core::cross(t[1] - t[0], t[2] - t[0]));
  }
  return {volume, area};
}

TEST(ModelMeshTolerance, TiedToTheBoxDiagonal) {
  const std::vector<Shell> quarter{cube_shell({0, 0, 0}, 0.25 / std::sqrt(3.0))};
  const std::vector<Shell> hundred{cube_shell({0, 0, 0}, 100 / std::sqrt(3.0))};
  EXPECT_DOUBLE_EQ(model_mesh_tolerance(quarter), 0.001);
  EXPECT_NEAR(model_mesh_tolerance(hundred), 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(model_mesh_tolerance({}), 0.002);
}

// The winding follows each face's side: outward cube +1, the cube turned
// inside out −1, a solid with a void 1000 − 64; the area never changes sign.
TEST(MeshSolidsAtModelTolerance, WindingFollowsTheFaces) {
  struct Case {
    std::vector<Shell> shells;
    double volume;
    double area;
  };
  const Case cases[] = {
      {{cube_shell({0, 0, 0}, 1)}, 1.0, 6.0},
      {{inside_out(cube_shell({0, 0, 0}, 1))}, -1.0, 6.0},
      {testing::cube_with_void().boundaries(), 1000.0 - 64.0, 600.0 + 96.0},
  };
  for (const Case& c : cases) {
    const TriangleSoup soup = mesh_solids_at_model_tolerance(c.shells);
    EXPECT_GE(soup.size(), 12u * c.shells.size());
    const auto [volume, area] = volume_and_area(soup);
    EXPECT_NEAR(volume, c.volume, 1e-9);
    EXPECT_NEAR(area, c.area, 1e-9);
  }
  EXPECT_TRUE(mesh_solids_at_model_tolerance({}).empty());
}

TEST(PointInsideMesh, InsideOutsideAndOnTheCube) {
  const std::vector<Shell> shells{cube_shell({0, 0, 0}, 1)};
  const TriangleSoup soup = mesh_solids_at_model_tolerance(shells);
  const TriangleSoup turned = mesh_solids_at_model_tolerance(std::vector<Shell>{inside_out(shells[0])});
  struct Case {
    Point3 p;
    bool inside;
  };
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, true},  {{0.1, 0.9, 0.2}, true},   {{1.5, 0.5, 0.5}, false},
      {{-2, -2, -2}, false},    {{0.5, 0.5, 1.0001}, false}, {{0.5, 0.5, 0.9999}, true},
  };
  for (const Case& c : cases) {
    for (std::size_t rays : {1u, 3u, 7u}) {
      EXPECT_EQ(point_inside_mesh(soup, c.p, rays), c.inside) << c.p.x << " " << rays;
      EXPECT_EQ(point_inside_mesh(turned, c.p, rays), c.inside) << "turned";
    }
  }
  // A point on the top face: the face does not count for rays leaving it
  // (hits at the origin are not hits), so upward rays see nothing and
  // downward rays see the bottom: rays 0–2 all go up, so outside.
  EXPECT_FALSE(point_inside_mesh(soup, Point3(0.3, 0.4, 1.0), 3));
  EXPECT_FALSE(point_inside_mesh({}, Point3(0.5, 0.5, 0.5), 3));
  EXPECT_FALSE(point_inside_mesh(soup, Point3(0.5, 0.5, 0.5), 0));
  EXPECT_TRUE(point_inside_mesh(soup, Point3(0.5, 0.5, 0.5), 99));
}

// A small triangle that only the first ray from the origin meets: one vote
// in one ray is inside, one of two is a tie (outside), one of three too few.
TEST(PointInsideMesh, StrictMajorityOfTheRays) {
  const TriangleSoup soup{{Point3(0.9, 0.9, 1), Point3(1.2, 0.9, 1), Point3(0.9, 1.2, 1)}};
  const Point3 origin(0, 0, 0);
  EXPECT_TRUE(point_inside_mesh(soup, origin, 1));
  EXPECT_FALSE(point_inside_mesh(soup, origin, 2));
  EXPECT_FALSE(point_inside_mesh(soup, origin, 3));
}

TEST(ShellSampleWalk, StartPointsOfTheEdgeUsesAsWalked) {
  const Shell cube = cube_shell({0, 0, 0}, 1);
  const std::vector<Point3> samples = shell_sample_points(cube);
  ASSERT_EQ(samples.size(), 15u);  // of 24 edge uses
  // The bottom loop 0 → 2 → 3 → 1 (corner i + 2j + 4k), then the top's.
  const Point3 expected[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(samples[k], expected[k]) << k;
  // Turned over, the bottom loop runs 0 → 1 → 3 → 2.
  const std::vector<Point3> turned = shell_sample_points(inside_out(cube));
  const Point3 reversed[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(turned[k], reversed[k]) << k;

  struct Case {
    std::size_t faces;
    std::size_t expected;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 4}, Case{4, 15}, Case{6, 15}}) {
    const Shell part{std::vector<topology::Face>(cube.faces.begin(), cube.faces.begin() + c.faces)};
    ShellSampleWalk walk(part);
    EXPECT_EQ(walk.size_estimate(), c.expected);
    EXPECT_EQ(shell_sample_points(part).size(), c.expected);
  }
  ShellSampleWalk all(cube, 0);
  std::size_t uses = 0;
  while (all.next_shell_edge()) ++uses;
  EXPECT_EQ(uses, 24u);
  EXPECT_FALSE(all.next_sample_point());
}

TEST(SamplesInsideMesh, MoreThanHalfOfTheSamples) {
  const std::vector<Shell> outer{cube_shell({0, 0, 0}, 10)};
  const TriangleSoup soup = mesh_solids_at_model_tolerance(outer);
  const std::vector<Point3> inner = shell_sample_points(cube_shell({3, 3, 3}, 4));
  const std::vector<Point3> away = shell_sample_points(cube_shell({20, 0, 0}, 4));
  EXPECT_TRUE(samples_inside_mesh(soup, inner));
  EXPECT_FALSE(samples_inside_mesh(soup, away));
  EXPECT_FALSE(samples_inside_mesh(soup, {}));
  // Two of four inside is not more than half.
  const std::vector<Point3> half{{1, 1, 1}, {2, 2, 2}, {-1, 0, 0}, {11, 1, 1}};
  EXPECT_FALSE(samples_inside_mesh(soup, half));
  const std::vector<Point3> three{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {11, 1, 1}};
  EXPECT_TRUE(samples_inside_mesh(soup, three));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
