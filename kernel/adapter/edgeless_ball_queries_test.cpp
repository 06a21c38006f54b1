// The queries that take their tolerances from the body's box, on a ball
// made of one spherical face without edges: neither a vertex nor an edge
// sizes it, so its surface has to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/queries/batches.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/measurement.hpp"
#include "kernel/adapter/queries/sampled_face.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;

using testing::edgeless_ball;

struct Ball {
  const char* name;
  Point3 centre;
  double radius;
  // The measurement meshes no finer than an absolute chord of 1e-4, a tenth
  // of the small ball's radius: its area is as far off as a seamed ball's.
  double measured_area_accuracy;
};

// Small, unit and large balls, off the origin. Each asked for "empty
// solid" from the mass properties and the measurement before; the display
// mesh of the large one took an absolute chord of 0.01 (minutes of meshing)
// and that of the small one a chord coarser than the ball.
const Ball kBalls[] = {
    {"ball of radius 1e-3", {0.5, -0.25, 2}, 1e-3, 0.15},
    {"unit ball", {3, 1, -2}, 1, 1e-3},
    {"ball of radius 1e5", {2e5, -1e5, 3e5}, 1e5, 1e-3},
};

double diagonal_of(double radius) { return 2.0 * std::sqrt(3.0) * radius; }

TEST(EdgelessBall, MassPropertiesAreTheBallsOwn) {
  for (const Ball& b : kBalls) {
    SCOPED_TRACE(b.name);
    const auto answer = mass_properties_operation(make_solid_handle(edgeless_ball(b.centre, b.radius)));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const double r = b.radius;
    EXPECT_NEAR(answer.value().volume / (4.0 / 3.0 * std::numbers::pi * r * r * r), 1.0, 1e-4);
    EXPECT_NEAR(answer.value().area / (4.0 * std::numbers::pi * r * r), 1.0, 1e-4);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(answer.value().centroid[k], b.centre[k], 1e-6 * r) << k;
      EXPECT_NEAR(answer.value().bbox.min[k], b.centre[k] - r, 1e-9 * r) << k;
      EXPECT_NEAR(answer.value().bbox.max[k], b.centre[k] + r, 1e-9 * r) << k;
    }
  }
}

TEST(EdgelessBall, MeasurementFitsTheSphereAtTheBallsScale) {
  for (const Ball& b : kBalls) {
    SCOPED_TRACE(b.name);
    const auto answer = measurement_operation(make_solid_handle(edgeless_ball(b.centre, b.radius)));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const double r = b.radius;
    EXPECT_NEAR(answer.value().tolerance, std::fmax(2e-5 * diagonal_of(r), 1e-4), 1e-9 * r);
    ASSERT_EQ(answer.value().faces.size(), 1u);
    EXPECT_TRUE(answer.value().edges.empty());
    const api::FaceMeasurement& face = answer.value().faces[0];
    EXPECT_EQ(face.kind, api::SurfaceFitKind::Sphere);
    ASSERT_TRUE(face.radius.has_value());
    EXPECT_NEAR(*face.radius / r, 1.0, 1e-3);
    ASSERT_TRUE(face.origin.has_value());
    EXPECT_NEAR(core::distance(*face.origin, b.centre) / r, 0.0, 1e-3);
    EXPECT_NEAR(face.area / (4.0 * std::numbers::pi * r * r), 1.0, b.measured_area_accuracy);
  }
}

// Meshed at a chord that follows the ball's size whatever the caller asks
// for: the triangles stay within the coarsest display chord of the sphere,
// and their count does not grow with the radius.
TEST(EdgelessBall, DisplayMeshFollowsTheBallsSize) {
  for (const Ball& b : kBalls) {
    SCOPED_TRACE(b.name);
    const auto mesh = tessellate_body(make_solid_handle(edgeless_ball(b.centre, b.radius)), 0.01);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    const std::vector<float>& p = mesh.value().positions;
    const std::vector<std::uint32_t>& indices = mesh.value().indices;
    ASSERT_FALSE(indices.empty());
    EXPECT_LE(indices.size() / 3, 50000u);
    const auto at = [&](std::uint32_t i) { return Point3(p[3 * i], p[3 * i + 1], p[3 * i + 2]); };
    double farthest = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const Point3 a = at(indices[t]), c = at(indices[t + 1]), d = at(indices[t + 2]);
      const Point3 middle((a.x + c.x + d.x) / 3, (a.y + c.y + d.y) / 3, (a.z + c.z + d.z) / 3);
      farthest = std::fmax(farthest, std::fabs(core::distance(middle, b.centre) - b.radius));
    }
    EXPECT_LE(farthest, 0.005 * diagonal_of(b.radius));
  }
}

// Sampling sizes the body by the ball; batching sees two balls apart as
// apart and one ball as touching its copy.
TEST(EdgelessBall, SamplingAndBatchingSeeTheBall) {
  for (const Ball& b : kBalls) {
    SCOPED_TRACE(b.name);
    const auto sampled = sample_solid(edgeless_ball(b.centre, b.radius), std::nullopt);
    ASSERT_TRUE(sampled.has_value()) << sampled.error();
    EXPECT_NEAR(sampled.value().model_size / diagonal_of(b.radius), 1.0, 1e-9);
    ASSERT_EQ(sampled.value().faces.size(), 1u);
    EXPECT_TRUE(sampled.value().faces[0].has_value());

    const Point3 beside = b.centre + core::Vector3(10 * b.radius, 0, 0);
    const ShapeHandle ball = make_solid_handle(edgeless_ball(b.centre, b.radius));
    const std::vector<ShapeHandle> apart{ball, make_solid_handle(edgeless_ball(beside, b.radius))};
    EXPECT_EQ(batch_operation(apart).groups, (std::vector<std::vector<std::size_t>>{{0, 1}}));
    const std::vector<ShapeHandle> same{ball, ball};
    EXPECT_EQ(batch_operation(same).groups, (std::vector<std::vector<std::size_t>>{{0}, {1}}));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
