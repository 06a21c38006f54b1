/*
 * Tests the box of a set of shells, computed directly, gathered from per-shell parts, or found
 * again among remembered boxes. The directly sampled box is the reference that the other two must
 * equal exactly. The edge sampling beneath it is checked separately for point count and direction.
 */
#include "kernel/adapter/bounding_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/adapter/adapter_test_solids.hpp"
#include "kernel/adapter/queries/shell_unique_edges.hpp"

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
  // The box measures 10 along each axis, so its diagonal is √(100 + 100 + 100).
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
  // Only differences from this reading are compared, so boxes measured earlier in the same process
  // do not matter.
  const std::uint64_t before = remembered_boxes_measured();
  const std::optional<BoundingBox> box = remembered_shells_box(two);
  EXPECT_EQ(box, shells_bounding_box(two));
  // The count goes up once per shell, not once per call: two shells, two measurements.
  EXPECT_EQ(remembered_boxes_measured(), before + 2);
  const std::vector<topology::Shell> copy = two;
  EXPECT_EQ(remembered_shells_box(copy), box);
  // The copy holds its own Shell objects, so finding the box again cannot depend on a shell's
  // address.
  EXPECT_EQ(remembered_boxes_measured(), before + 2);

  // Same radius but height 12 instead of 10, so the remembered cylinder must not answer for it and
  // a third measurement is made.
  const topology::Shell moved{topology::testing::closed_cylinder(5, 12).faces};
  EXPECT_EQ(remembered_shells_box(std::span(&moved, 1)), shells_bounding_box(std::span(&moved, 1)));
  EXPECT_EQ(remembered_boxes_measured(), before + 3);
}

TEST(BoundingBox, IsAbsentWithoutPoints) {
  EXPECT_FALSE(shells_bounding_box({}).has_value());
  // Shells that hold no faces give no points, which must yield no box rather than a box at the
  // origin.
  const std::vector<topology::Shell> empty_shells(2);
  EXPECT_FALSE(shells_bounding_box(empty_shells).has_value());
}

TEST(BoundingBox, EdgeSamplesRunTheWayTheEdgeDoes) {
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(4, 0, 0));
  const topology::Edge e(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  // The count is of intervals, not points: 2 gives three points, at x = 0, 2 and 4.
  EXPECT_EQ(sample_edge_points(e, 2),
            (std::vector<Point3>{Point3(0, 0, 0), Point3(2, 0, 0), Point3(4, 0, 0)}));
  EXPECT_EQ(sample_edge_points(e.inverse(), 4),
            (std::vector<Point3>{Point3(4, 0, 0), Point3(3, 0, 0), Point3(2, 0, 0), Point3(1, 0, 0),
                                 Point3(0, 0, 0)}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
