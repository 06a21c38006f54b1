#include "kernel/adapter/bodies/bounding_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

TEST(BoundingBox, CoversVerticesAndTheSamplesOfCurvedEdges) {
  const std::vector<topology::Shell> cube{testing::cube_shell({-1, 2, 3}, 2)};
  EXPECT_EQ(shells_bounding_box(cube), (BoundingBox{{-1, 2, 3}, {1, 4, 5}}));

  // The circles' vertices sit at x = ±5 only; their samples reach y = ±5.
  const std::vector<topology::Shell> cylinder{{topology::testing::closed_cylinder(5, 10).faces}};
  const std::optional<BoundingBox> box = shells_bounding_box(cylinder);
  ASSERT_TRUE(box.has_value());
  EXPECT_NEAR(box->min.x, -5, 1e-9);
  EXPECT_NEAR(box->max.x, 5, 1e-9);
  EXPECT_NEAR(box->min.y, -5, 1e-9);
  EXPECT_NEAR(box->max.y, 5, 1e-9);
  EXPECT_EQ(box->min.z, 0);
  EXPECT_EQ(box->max.z, 10);
  EXPECT_NEAR(box->diagonal(), std::sqrt(300.0), 1e-9);
}

// The parts of a shell's box gather to the box itself, bit for bit, and a
// body's remembered box is sampled once, then found again: for a copy of
// the body too, not for a body of another surface.
TEST(BoundingBox, PartsAndRememberedBoxesAreTheSampledBox) {
  const topology::Shell cylinder{topology::testing::closed_cylinder(5, 10).faces};
  const ShellBoxParts parts = shell_box_parts(cylinder);
  EXPECT_EQ(parts.edges.size(), solid_unique_edges(std::span(&cylinder, 1)).size());
  EXPECT_EQ(parts.box(), shells_bounding_box(std::span(&cylinder, 1)));
  EXPECT_EQ(shell_box_parts(topology::Shell{}).box(), std::nullopt);

  const std::vector<topology::Shell> two{cylinder, testing::cube_shell({-1, 2, 30}, 2)};
  const ShellBoxRound round;
  const std::uint64_t before = remembered_boxes_measured();
  const std::optional<BoundingBox> box = remembered_shells_box(two);
  EXPECT_EQ(box, shells_bounding_box(two));
  EXPECT_EQ(remembered_boxes_measured(), before + 2);
  const std::vector<topology::Shell> copy = two;
  EXPECT_EQ(remembered_shells_box(copy), box);
  EXPECT_EQ(remembered_boxes_measured(), before + 2);

  const topology::Shell moved{topology::testing::closed_cylinder(5, 12).faces};
  EXPECT_EQ(remembered_shells_box(std::span(&moved, 1)), shells_bounding_box(std::span(&moved, 1)));
  EXPECT_EQ(remembered_boxes_measured(), before + 3);
}

TEST(BoundingBox, IsAbsentWithoutPoints) {
  EXPECT_FALSE(shells_bounding_box({}).has_value());
  const std::vector<topology::Shell> empty_shells(2);
  EXPECT_FALSE(shells_bounding_box(empty_shells).has_value());
}

TEST(BoundingBox, EdgeSamplesRunTheWayTheEdgeDoes) {
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(4, 0, 0));
  const topology::Edge e(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  EXPECT_EQ(sample_edge_points(e, 2),
            (std::vector<Point3>{Point3(0, 0, 0), Point3(2, 0, 0), Point3(4, 0, 0)}));
  EXPECT_EQ(sample_edge_points(e.inverse(), 4),
            (std::vector<Point3>{Point3(4, 0, 0), Point3(3, 0, 0), Point3(2, 0, 0), Point3(1, 0, 0),
                                 Point3(0, 0, 0)}));
}

topology::Shell one_face_shell(geometry::Surface surface) {
  return topology::Shell{
      {topology::Face::new_unchecked({}, topology::Shared<geometry::Surface>(std::move(surface)))}};
}

void expect_box_near(const std::optional<BoundingBox>& box, const BoundingBox& expected) {
  ASSERT_TRUE(box.has_value());
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(box->min[k], expected.min[k], 1e-12) << k;
    EXPECT_NEAR(box->max[k], expected.max[k], 1e-12) << k;
  }
}

// A whole sphere as one face has no vertex or edge for the box above; its
// surface gives the box of the shells that have none, and only of those.
TEST(BoundingBox, ShellsWithoutEdgesAreBoxedByTheirSurfaces) {
  const topology::Shell ball =
      one_face_shell(geometry::SphericalSurface{geometry::Sphere{{1, 2, 3}, 2}});
  const topology::Shell cube = testing::cube_shell({10, 10, 10}, 1);
  const BoundingBox ball_box{{-1, 0, 1}, {3, 4, 5}};
  expect_box_near(edgeless_shells_box(std::span(&ball, 1)), ball_box);
  EXPECT_FALSE(shells_bounding_box(std::span(&ball, 1)).has_value());
  expect_box_near(edgeless_shells_box(std::vector<topology::Shell>{cube, ball}), ball_box);
  EXPECT_FALSE(edgeless_shells_box(std::span(&cube, 1)).has_value());

  // Points that are not finite are left out.
  const topology::Shell nowhere = one_face_shell(geometry::SphericalSurface{
      geometry::Sphere{{0, 0, 0}, std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_FALSE(edgeless_shells_box(std::span(&nowhere, 1)).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
