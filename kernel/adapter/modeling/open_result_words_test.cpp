// An operation whose own faces do not close up says where, in words, not
// by the name of the shell's internal state: a box rounded on every edge,
// shelled with its top and a side open by a wall thicker than its rounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

TEST(OpenResultWords, AShellThatCannotCloseSaysWhereItIsOpen) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  struct Case {
    double r, t;
  };
  for (const Case& c : {Case{2, 3}, Case{2, 6}, Case{3, 4}, Case{5, 6}}) {
    SCOPED_TRACE("r " + std::to_string(c.r) + " wall " + std::to_string(c.t));
    const ShapeHandle block = ops.box({-30, -20, 0}, {30, 20, 30}).value();
    std::vector<std::uint32_t> edges;
    for (const api::ListedEdge& e : ops.edge_listing(block).value()) edges.push_back(e.index);
    const ShapeHandle rounded = ops.fillet(block, edges, c.r, api::EdgeBlend::Fillet).value();
    std::vector<std::uint32_t> open;
    for (const api::ListedFace& f : ops.face_listing(rounded).value())
      if (f.planar && f.normal && (f.normal->z > 0.99 || f.normal->x > 0.99))
        open.push_back(f.index);
    ASSERT_EQ(open.size(), 2u);
    const auto shelled = ops.shell(rounded, c.t, open);
    if (shelled.has_value()) {
      modeling_testing::expect_sound_solid(modeling_testing::solid_in(shelled.value()));
      continue;
    }
    const std::string& message = shelled.error().message;
    EXPECT_EQ(message.rfind("shell: shell could not close the body it built: ", 0), 0u) << message;
    EXPECT_NE(message.find(" edges with only one face"), std::string::npos) << message;
    for (const char* state : {"Oriented", "Regular", "Closed", "(shell "})
      EXPECT_EQ(message.find(state), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
