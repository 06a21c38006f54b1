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
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;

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
    api::skin::PathLoop loop;
    loop.start = {c.x0, c.y0};
    for (const api::skin::Point2 p : {api::skin::Point2{c.x0 + c.w, c.y0},
                                      {c.x0 + c.w, c.y0 + c.h},
                                      {c.x0, c.y0 + c.h},
                                      {c.x0, c.y0}})
      loop.segments.push_back(api::skin::LineTo{p});
    api::PlanarProfile profile;
    profile.outer = loop;
    const auto face = ops.sketch_profile(profile);
    ASSERT_TRUE(face) << face.error().message;
    const auto tool = ops.revolve(*face, {c.at.x, c.at.y, 0}, {c.dir.x, c.dir.y, 0}, c.angle);
    ASSERT_TRUE(tool) << tool.error().message;
    const double cx = c.x0 + c.w / 2 - c.at.x, cy = c.y0 + c.h / 2 - c.at.y;
    const double arm = std::abs(cx * c.dir.y - cy * c.dir.x) / std::hypot(c.dir.x, c.dir.y);
    const double whole = c.w * c.h * arm * c.angle * std::numbers::pi / 180.0;
    const KernelResult<MassProperties> tool_mass = mass_properties_operation(*tool);
    ASSERT_TRUE(tool_mass);
    // The measure of turned faces is not exact yet: 5e-8 of this tool.
    ASSERT_NEAR(tool_mass->volume, whole, 1e-6 * whole);

    const auto result = boolean_operation(block, *tool, BooleanKind::Union);
    if (!result) {
      EXPECT_EQ(result.error().message.rfind("boolean union failed: ", 0), 0u) << result.error().message;
      continue;
    }
    const auto solid = solid_from_shape(*result);
    ASSERT_TRUE(solid);
    EXPECT_TRUE(validity_check(**solid, {}).valid);
    const KernelResult<MassProperties> mass = mass_properties_operation(*result);
    ASSERT_TRUE(mass);
    EXPECT_NEAR(mass->volume, c.united, 1e-8 * c.united);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
