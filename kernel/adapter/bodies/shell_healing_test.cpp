/*
 * Exercises the size measure on hand-made vertex lists, then the whole healing call on a cube,
 * once intact and once with a bad vertex index, comparing the exact error text.
 */
#include "kernel/adapter/bodies/shell_healing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::adapter {
namespace {

using healing::testing::cube;
using topology::CompressedShell;

TEST(ShellHealing, SizeIsTheVertexBoxDiagonalOrOne) {
  EXPECT_DOUBLE_EQ(healing_size(cube()), std::sqrt(3.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<core::Point3> vertices;
  };
  // The last two rows pass the per-coordinate finite test and fail only on the diagonal: 1e-310 is
  // non-zero but below the smallest normal double, about 2.2e-308, and 1e308 minus -1e308 exceeds
  // the largest double, about 1.8e308, giving infinity.
  const Case fallbacks[] = {
      {{}},                                              // no vertices
      {{{2, 3, 4}, {2, 3, 4}}},                          // one point
      {{{0, 0, 0}, {nan, 1, 1}}},                        // not a number
      {{{0, 0, 0}, {inf, 1, 1}}},                        // unbounded
      {{{0, 0, 0}, {1e-310, 0, 0}}},                     // subnormal
      {{{-1e308, 0, 0}, {1e308, 0, 0}}},                 // overflows
  };
  for (const Case& c : fallbacks) {
    CompressedShell shell;
    shell.vertices = c.vertices;
    EXPECT_EQ(healing_size(shell), 1.0) << c.vertices.size();
  }
}

TEST(ShellHealing, AClosedShellHealsAndAFaultyRecordNamesItsTopologyFault) {
  auto healed = heal_converted_shell(cube());
  ASSERT_TRUE(healed) << healed.error();
  EXPECT_EQ(healed->faces.size(), 6u);

  CompressedShell broken = cube();
  // Index 99 lies past the cube's vertices, so healing must return an error instead of a shell.
  broken.edges[0].vertices.second = 99;
  auto refused = heal_converted_shell(std::move(broken));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            KernelError::invalid(
                "topology: The compressed shape refers to a vertex or edge that does not exist."));
  // Calls the translation directly, so a second fault's wording is covered without building a
  // shell that has it.
  EXPECT_EQ(topology_kernel_error(topology::TopologyError::NotClosedWire).message,
            "topology: This wire is not closed.");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
