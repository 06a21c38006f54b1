#include "kernel/adapter/queries/batches.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/queries/batches_impl.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using Groups = std::vector<std::vector<std::size_t>>;
using testing::cube_shell;
using testing::solid_of;

ShapeHandle cube(core::Point3 origin, double size = 1.0) {
  return make_solid_handle(solid_of({cube_shell(origin, size)}));
}

ShapeHandle cylinder(double x, double y) {
  return make_solid_handle(solid_of({{solid::testing::cylinder(x, y, 1, 0, 1)}}));
}

ShapeHandle mesh_only() {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  return make_mesh_only_handle(body);
}

// Bodies that lie apart share a batch; touching, overlapping or identical
// ones do not; a body without an exact solid stays alone and nobody joins
// it. Cylinders whose boxes overlap but which lie apart along the line
// through their centres share one.
TEST(Batches, GroupsSeparatedBodiesGreedilyInInputOrder) {
  struct Case {
    const char* name;
    std::vector<ShapeHandle> bodies;
    Groups batches;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one", {cube({0, 0, 0})}, {{0}}},
      {"0.01 apart", {cube({0, 0, 0}), cube({1.01, 0, 0})}, {{0, 1}}},
      {"sharing a face", {cube({0, 0, 0}), cube({1, 0, 0})}, {{0}, {1}}},
      {"overlapping", {cube({0, 0, 0}), cube({0.5, 0.5, 0})}, {{0}, {1}}},
      {"in one place", {cube({0, 0, 0}), cube({0, 0, 0})}, {{0}, {1}}},
      {"two overlap, one apart", {cube({0, 0, 0}), cube({0.5, 0, 0}), cube({3, 0, 0})},
       {{0, 2}, {1}}},
      {"apart along the centres", {cylinder(0, 0), cylinder(1.6, 1.6)}, {{0, 1}}},
      {"round ones touching", {cylinder(0, 0), cylinder(2, 0)}, {{0}, {1}}},
      {"mesh-only stays alone", {mesh_only(), cube({0, 0, 0}), cube({3, 0, 0})}, {{0}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(batch_operation(c.bodies).groups, c.batches);
  }
}

// A stop while a proxy is built, or a cancellation, merges nothing: every
// body gets a batch of its own instead of an unwinding out of the kernel.
TEST(Batches, AStopOrCancellationAnswersEveryBodyAlone) {
  const std::vector<ShapeHandle> bodies{cube({0, 0, 0}), cube({3, 0, 0}), cube({6, 0, 0})};
  const Groups alone{{0}, {1}, {2}};
  const ProxyBuilder stops_on_second = [&](const topology::Solid* solid,
                                           const std::optional<CancelToken>& token) {
    if (solid == solid_from_shape(bodies[1]).value()) base::panic("proxy stopped");
    return separation_proxy(solid, token);
  };
  EXPECT_EQ(batch_with(bodies, stops_on_second).groups, alone);

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  EXPECT_EQ(batch_operation(bodies).groups, alone);
}

// The margins: a flat body is inflated by 1e-6 of its size, a curved one
// by twice its chord tolerance.
TEST(Batches, ProxiesCarryTheirPlaneAxesAndMargins) {
  const std::optional<SeparationProxy> box =
      separation_proxy(solid_from_shape(cube({0, 0, 0}, 10)).value(), std::nullopt);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->axes.size(), 3u);
  EXPECT_NEAR(box->margin, 1e-6 * std::sqrt(300.0), 1e-15);
  EXPECT_EQ(box->bbox.max, core::Point3(10, 10, 10));
  EXPECT_EQ(box->centroid, core::Point3(5, 5, 5));

  const std::optional<SeparationProxy> round =
      separation_proxy(solid_from_shape(cylinder(0, 0)).value(), std::nullopt);
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(round->axes.size(), 1u);
  EXPECT_NEAR(round->margin, 2.0 * 0.002 * 3.0, 1e-12);
  EXPECT_FALSE(separation_proxy(nullptr, std::nullopt).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
