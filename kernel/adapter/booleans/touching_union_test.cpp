// A rectangle turned a few degrees about an axis in its own plane, one of
// its sides lying along an edge of a block's bottom face and the body
// turning out of the block's side: the turned side leaves the side face
// nearly tangentially, dipping a sliver into the block, close enough for the
// coarse last attempt to take it for a face lying on the side face and drop
// it. A union that lost part of the tool must never be handed out as valid:
// it is the right body or a refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/testing/edge_contact_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using testing::TurnedRectangle;
using testing::turned_rectangle;

// A valid body whose volume lies within `share` of `volume`.
void expect_valid_body_of(const ShapeHandle& body, double volume, double share) {
  const auto solid = solid_from_shape(body);
  ASSERT_TRUE(solid);
  EXPECT_TRUE(validity_check(**solid, {}).valid);
  const KernelResult<MassProperties> mass = mass_properties_operation(body);
  ASSERT_TRUE(mass);
  EXPECT_NEAR(mass->volume, volume, share * volume);
}

TEST(TouchingUnion, ABodyTurnedAwayFromABlocksEdgeIsKeptWholeOrRefused) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle block = ops.box({0, 0, 0}, {10, 10, 10}).value();
  // The rectangle [x0, x0 + w] × [y0, y0 + h] at z = 0, one side on the
  // block's bottom edge at y = 0 or y = 10 (or x = 10), turned by `angle`
  // degrees about the line through `at` along `dir`. Its volume is its
  // area times the path of its centroid; `united` is the block plus that
  // less the sliver inside the block, by a quadrature over the angle of the
  // turned rectangle clipped to the block (exact in the rectangle's plane,
  // where the turn is affine). The last turns down, away from the block.
  const struct {
    const char* name;
    double x0, y0, w, h;
    api::skin::Point2 at, dir;
    double angle, united;
  } cases[] = {
      {"1 x 4.25 beyond the front edge, 10 degrees", 0, -4.25, 1, 4.25, {1, 1}, {-9.875, -9.5}, 10,
       1001.4132507431},
      {"the same, 25 degrees", 0, -4.25, 1, 4.25, {1, 1}, {-9.875, -9.5}, 25, 1003.5315554778},
      {"2 x 3 beyond the front edge", 1, -3, 2, 3, {3, 2.5}, {-9.875, -9.5}, 10, 1002.2908879818},
      {"beyond the back edge", 0, 10, 1, 4.25, {1, 9}, {9.875, -9.5}, 10, 1001.4132507431},
      {"beyond the right edge, turned down", 10, 2, 4.25, 1, {9, 1}, {-9.5, 9.875}, 10, 1002.4418841951},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tool = turned_rectangle(ops, {c.x0, c.y0, c.w, c.h, c.at, c.dir, c.angle});
    ASSERT_TRUE(tool) << tool.error().message;
    const double cx = c.x0 + c.w / 2 - c.at.x, cy = c.y0 + c.h / 2 - c.at.y;
    const double arm = std::abs(cx * c.dir.y - cy * c.dir.x) / std::hypot(c.dir.x, c.dir.y);
    const double whole = c.w * c.h * arm * c.angle * std::numbers::pi / 180.0;
    const KernelResult<MassProperties> tool_mass = mass_properties_operation(*tool);
    ASSERT_TRUE(tool_mass);
    ASSERT_NEAR(tool_mass->volume, whole, 1e-9 * whole);

    const auto result = boolean_operation(block, *tool, BooleanKind::Union);
    if (!result) {
      EXPECT_EQ(result.error().message.rfind("boolean union failed: ", 0), 0u) << result.error().message;
      continue;
    }
    expect_valid_body_of(*result, c.united, 1e-8);
  }
}

// The same contact turned 1° to 20°, narrower, from the middle of the edge
// and from the block's other edges, united and cut. Below about 10° the
// turned side parts from the block's faces by less than every rung's
// tolerance near the block's corner (the axis passes 0.027 from it; 1.2e-5
// at 2°, 7.4e-5 at 5°): the rungs merge the pieces there, leaving edges
// that miss their faces, which only the meshes measured, 1e-7 of the block
// away either way. Such a body is never answered; the pieces resolved, the
// body is exact. `united` and `cut` are the block plus or less the tool
// less the part of it inside the block, both worked out as above; `built`
// rows are answered and must stay so, the others may be refused.
TEST(TouchingUnion, UnionsAndCutsAtABlocksEdgeAreExactOrRefused) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle block = ops.box({0, 0, 0}, {10, 10, 10}).value();
  constexpr api::skin::Point2 kFrontAt{1, 1}, kFrontDir{-9.875, -9.5};
  const struct {
    const char* name;
    TurnedRectangle tool;
    double united, cut;
    bool built;
  } cases[] = {
      {"front edge, 1 degree", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 1}, 1000.1413365145, 999.9999998851,
       true},
      {"front edge, 1.5 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 1.5}, 1000.2120045562,
       999.9999996121, true},
      {"front edge, 2 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 2}, 1000.2826723393, 999.9999990806,
       true},
      {"front edge, 3 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 3}, 1000.4240067841, 999.9999968960,
       true},
      {"front edge, 5 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 5}, 1000.7066687637, 999.9999856168,
       true},
      {"front edge, 7 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 7}, 1000.9893168851, 999.9999604795,
       true},
      {"front edge, 10 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 10}, 1001.4132507431,
       999.9998844494, true},
      {"front edge, 20 degrees", {0, -4.25, 1, 4.25, kFrontAt, kFrontDir, 20}, 1002.8257923455,
       999.9990597580, true},
      {"half as wide, 1 degree", {0, -4.25, 0.5, 4.25, kFrontAt, kFrontDir, 1}, 1000.0642400617,
       999.9999999839, true},
      {"half as wide, 2 degrees", {0, -4.25, 0.5, 4.25, kFrontAt, kFrontDir, 2}, 1000.1284800271,
       999.9999998715, true},
      {"half as wide, 5 degrees", {0, -4.25, 0.5, 4.25, kFrontAt, kFrontDir, 5}, 1000.3211983791,
       999.9999979901, true},
      {"half as wide, 20 degrees", {0, -4.25, 0.5, 4.25, kFrontAt, kFrontDir, 20}, 1001.2846701682,
       999.9998686121, true},
      {"2 x 3 from the edge's middle, 1 degree", {1, -3, 2, 3, {3, 2.5}, kFrontDir, 1}, 1000.2292653747,
       999.9999982264, true},
      {"2 x 3 from the edge's middle, 2 degrees", {1, -3, 2, 3, {3, 2.5}, kFrontDir, 2}, 1000.4585201052,
       999.9999858086, true},
      {"2 x 3 from the edge's middle, 5 degrees", {1, -3, 2, 3, {3, 2.5}, kFrontDir, 5}, 1001.1461137403,
       999.9997779988, true},
      {"back edge, 1 degree", {0, 10, 1, 4.25, {1, 9}, {9.875, -9.5}, 1}, 1000.1413365145, 999.9999998851,
       true},
      {"back edge, 2 degrees", {0, 10, 1, 4.25, {1, 9}, {9.875, -9.5}, 2}, 1000.2826723393, 999.9999990806,
       true},
      {"back edge, 5 degrees", {0, 10, 1, 4.25, {1, 9}, {9.875, -9.5}, 5}, 1000.7066687637, 999.9999856168,
       true},
      {"back edge, 20 degrees", {0, 10, 1, 4.25, {1, 9}, {9.875, -9.5}, 20}, 1002.8257923455,
       999.9990597580, true},
      {"right edge turned down, 5 degrees", {10, 2, 4.25, 1, {9, 1}, {-9.5, 9.875}, 5}, 1001.2209420976,
       1000.0, true},
      {"right edge turned up, 1 degree", {10, 2, 4.25, 1, {9, 1}, {9.5, -9.875}, 1}, 1000.2441864144,
       999.9999979949, true},
      {"right edge turned up, 5 degrees", {10, 2, 4.25, 1, {9, 1}, {9.5, -9.875}, 5}, 1001.2206911272,
       999.9997490296, true},
      {"right edge turned up, 20 degrees", {10, 2, 4.25, 1, {9, 1}, {9.5, -9.875}, 20}, 1004.8673621546,
       999.9835937644, true},
  };
  for (const auto& c : cases) {
    const auto tool = turned_rectangle(ops, c.tool);
    ASSERT_TRUE(tool) << c.name << ": " << tool.error().message;
    for (const BooleanKind kind : {BooleanKind::Union, BooleanKind::Cut}) {
      const std::string label(api::boolean_label(kind));
      SCOPED_TRACE(std::string(c.name) + ", " + label);
      const double expected = kind == BooleanKind::Union ? c.united : c.cut;
      const auto result = boolean_operation(block, *tool, kind);
      if (!result) {
        EXPECT_FALSE(c.built) << result.error().message;
        EXPECT_EQ(result.error().message.rfind("boolean " + label + " failed: ", 0), 0u)
            << result.error().message;
        continue;
      }
      expect_valid_body_of(*result, expected, 1e-9);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
