#include "kernel/adapter/import/cavities.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/adapter/adapter_test_solids.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/solid_validity.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;

ConvertedVoid void_cube(core::Point3 origin, double size) {
  return ConvertedVoid{cube_shell(origin, size).faces, size * std::sqrt(3.0)};
}

TEST(ResolveSolidVoids, VoidsInsideBecomeCavitiesOthersAreReleased) {
  struct Case {
    const char* name;
    std::vector<ConvertedVoid> voids;
    std::vector<std::uint64_t> released;
    double volume;
  };
  const Case cases[] = {
      {"no voids", {}, {}, 1000.0},
      {"one inside", {void_cube({3, 3, 3}, 4)}, {}, 1000.0 - 64.0},
      {"outside, then inside", {void_cube({12, 0, 0}, 2), void_cube({3, 3, 3}, 4)}, {0}, 936.0},
      // Beyond the outer box by far more than 1e-6 of its diagonal.
      {"reaching out of the box", {void_cube({9, 3, 3}, 2)}, {0}, 1000.0},
  };
  const std::vector<topology::Face> outer = cube_shell({0, 0, 0}, 10).faces;
  for (const Case& c : cases) {
    auto resolved = resolve_solid_voids(outer, 17.3, c.voids);
    ASSERT_TRUE(resolved) << c.name << ": " << resolved.error();
    EXPECT_EQ(resolved->released, c.released) << c.name;
    const topology::Solid& solid = *solid_from_shape(resolved->body).value();
    EXPECT_EQ(solid.boundaries().size(), 1 + c.voids.size() - c.released.size()) << c.name;
    EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-3), c.volume, 1e-9) << c.name;
  }
}

TEST(ResolveSolidVoids, AnOpenOuterShellIsRefusedByTheGate) {
  std::vector<topology::Face> open_box = cube_shell({0, 0, 0}, 10).faces;
  open_box.pop_back();
  const std::vector<ConvertedVoid> voids = {void_cube({3, 3, 3}, 4)};
  auto resolved = resolve_solid_voids(open_box, 17.3, voids);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().kind, KernelErrorKind::Invalid);
  EXPECT_EQ(resolved.error().message.rfind("not a closed solid (", 0), 0u) << resolved.error();
}

}  // namespace
}  // namespace vantorel::kernel::adapter
