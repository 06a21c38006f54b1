/*
 * Checks instance naming, handle sharing and moved geometry for exact solids and mesh-only bodies.
 * Each test places a small body whose position and size are known by hand, then compares the
 * result with those numbers. Handle identity tells a shared body from a rebuilt one.
 */
#include "kernel/adapter/import/placed_instances.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using io::load::WorldPlacement;

WorldPlacement at(Matrix4 m) { return WorldPlacement{{}, m}; }

// A unit cube from the origin to (1, 1, 1), so its smallest x is 0 and its volume 1. The flag is
// set to true, against its default, so an instance that failed to inherit it would show.
PlacedBody cube_body() {
  return PlacedBody{
      "Shell #7", make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)})), true};
}

const topology::Solid& solid(const PlacedBody& body) {
  return *solid_from_shape(body.body).value();
}

TEST(PlaceBodyInstances, NamesCountTheInstancesWhenThereAreSeveral) {
  const PlacedBody body = cube_body();
  const std::vector<WorldPlacement> one = {at(Matrix4::identity())};
  auto single = place_body_instances(body, one);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].name, "Shell #7");
  EXPECT_TRUE(single[0].body.same_shape(body.body));
  EXPECT_TRUE(single[0].flag);

  // A real translation, because identity placements would share the input handle and the
  // same_shape check below would fail.
  const std::vector<WorldPlacement> three(3, at(Matrix4::from_translation({1, 0, 0})));
  auto placed = place_body_instances(body, three);
  ASSERT_EQ(placed.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(placed[k].name, "Shell #7 (" + std::to_string(k + 1) + " of 3)");
    EXPECT_FALSE(placed[k].body.same_shape(body.body));
    EXPECT_TRUE(placed[k].flag);
  }
  EXPECT_TRUE(place_body_instances(body, {}).empty());
}

TEST(PlaceBodyInstances, ExactSolidsAreMovedAndStayOutward) {
  Matrix4 mirror = Matrix4::identity();
  mirror(0, 0) = -1.0;
  Matrix4 nearly = Matrix4::identity();
  // Below the 1e-12 tolerance, so the handle is shared and the smallest x stays exactly 0.
  nearly(0, 3) = 1e-13;
  struct Case {
    const char* name;
    Matrix4 m;
    double min_x;
    bool shared;
  };
  // The mirror takes the cube's x range from 0..1 to -1..0, hence a minimum of -1.
  const Case cases[] = {
      {"translation", Matrix4::from_translation({10, 0, 0}), 10.0, false},
      {"mirror", mirror, -1.0, false},
      {"within 1e-12 of the identity", nearly, 0.0, true},
  };
  for (const Case& c : cases) {
    const PlacedBody body = cube_body();
    const std::vector<WorldPlacement> placements = {at(c.m)};
    auto placed = place_body_instances(body, placements);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].body.same_shape(body.body), c.shared) << c.name;
    const topology::Solid& moved = solid(placed[0]);
    double min_x = 1e9;
    // Looking at the first vertex of each edge is enough: in a closed wire every vertex starts
    // some edge.
    for (const auto& face : moved.boundaries()[0].faces)
      for (const auto& wire : face.boundaries())
        for (const auto& edge : wire) min_x = std::min(min_x, edge.front().point().x);
    EXPECT_EQ(min_x, c.min_x) << c.name;
    // The volume is signed, so this also checks orientation: a mirrored cube whose faces were not
    // inverted would give -1.
    EXPECT_NEAR(solid_signed_volume(moved.boundaries(), 1e-3), 1.0, 1e-9) << c.name;
    EXPECT_FALSE(validity_check(moved, {}).message) << c.name;
  }
}

TEST(PlaceBodyInstances, MeshBodiesAreMeasuredAgainAtTheirPlace) {
  // One triangle: an open mesh, volume 0 wherever it goes.
  auto mesh = std::make_shared<meshing::MeshOnlyBody>();
  mesh->mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh->mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh->mesh.indices = {0, 1, 2};
  mesh->reason = "why";
  // Deliberately not the triangle's volume: if the mass were copied instead of measured, 5 would
  // turn up below.
  mesh->mass.volume = 5.0;
  const PlacedBody body{"m", make_mesh_only_handle(mesh), false};
  const std::vector<WorldPlacement> placements = {at(Matrix4::from_translation({0, 0, 4}))};
  auto placed = place_body_instances(body, placements);
  ASSERT_EQ(placed.size(), 1u);
  const meshing::MeshOnlyBody* moved = mesh_only_body(placed[0].body);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, mesh.get());
  EXPECT_EQ(moved->reason, "why");
  EXPECT_EQ(moved->mass.volume, 0.0);
  // The legs are both 1, so the area is 1 * 1 / 2 = 0.5, which a translation keeps.
  EXPECT_DOUBLE_EQ(moved->mass.area, 0.5);
  // Positions are flat x, y, z triples, so index 2 is the first vertex's z: 0 + 4 = 4.
  EXPECT_EQ(moved->mesh.positions[2], 4.0f);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
