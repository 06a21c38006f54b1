#include "kernel/adapter/modeling/shell_operation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kernel/adapter/bodies/body_record_json.hpp"
#include "kernel/adapter/modeling/modeling_test_support.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/shell_memo.hpp"

namespace vantorel::kernel::adapter {
namespace {

using modeling_testing::expect_sound_solid;
using modeling_testing::measured;
using modeling_testing::solid_in;

std::string record_of(const ShapeHandle& handle) {
  return bodies::record_text(topology::compress_solid(solid_in(handle))).value();
}

TEST(ShellOperation, ABoxOpenAtTheTopKeepsOuterMinusInnerVolume) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {10, 8, 6}));
  const std::string before = record_of(box);
  const std::vector<std::uint32_t> top{5};
  auto shelled = shell_operation(box, 1.0, top);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  expect_sound_solid(solid_in(shelled.value()));
  // Walls of 1 on the sides and bottom, none over the opening.
  EXPECT_NEAR(measured(shelled.value()).volume, 10.0 * 8 * 6 - 8.0 * 6 * 5, 1e-6 * 480);
  EXPECT_EQ(record_of(box), before);

  // The same request again is answered from the memo with an equal body.
  auto key = shell_memo_key(solid_in(box), 1.0, top);
  ASSERT_TRUE(key);
  EXPECT_TRUE(process_shell_memo().lookup(1.0, top, key->body_text));
  auto again = shell_operation(box, 1.0, top);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(record_of(again.value()), record_of(shelled.value()));
}

TEST(ShellOperation, WithoutOpenFacesTheResultHasAClosedInnerVoid) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {4, 4, 4}));
  auto shelled = shell_operation(box, 0.5, {});
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  expect_sound_solid(solid_in(shelled.value()));
  EXPECT_EQ(solid_in(shelled.value()).boundaries().size(), 2u);
  EXPECT_NEAR(measured(shelled.value()).volume, 64.0 - 27.0, 1e-6 * 64);
}

TEST(ShellOperation, BadThicknessesAreRefusedInWords) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {1, 1, 1}));
  struct Case {
    double thickness;
    const char* message;
  };
  const Case cases[] = {
      {1e-6, "shell thickness must be positive (got 0.000001)"},
      {0.0, "shell thickness must be positive (got 0)"},
      {-2.0, "shell thickness must be positive (got -2)"},
      {std::numeric_limits<double>::infinity(), "shell thickness must be positive (got inf)"},
      {std::numeric_limits<double>::quiet_NaN(), "shell thickness must be positive (got NaN)"},
  };
  for (const Case& c : cases) {
    auto answer = shell_operation(box, c.thickness, {});
    ASSERT_FALSE(answer.has_value()) << c.message;
    EXPECT_EQ(answer.error(), KernelError::invalid(c.message));
  }
  // A wall thinner than the kernel measures a body of this size: a 2e-6
  // wall on the 10-cube measured 27 % low.
  const ShapeHandle cube = make_solid_handle(build_box_solid({0, 0, 0}, {10, 10, 10}));
  const std::vector<std::uint32_t> top{5};
  auto thin = shell_operation(cube, 2e-6, top);
  ASSERT_FALSE(thin.has_value());
  EXPECT_EQ(thin.error(), KernelError::invalid("shell thickness is too small for the body (got "
                                               "0.000002, at least 3.5e-4 for its size 17.321)"));
  // The body is looked at before the thickness.
  auto mesh = std::make_shared<meshing::MeshOnlyBody>();
  mesh->reason = "no surfaces";
  auto answer = shell_operation(make_mesh_only_handle(mesh), -2.0, {});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind, KernelErrorKind{4}) << answer.error().message;
}

TEST(ShellOperation, AFailedInnerWallIsReportedWithAdvice) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {1, 1, 1}));
  const std::vector<std::uint32_t> outside{42};
  auto answer = shell_operation(box, 0.1, outside);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message.rfind("shell: ", 0), 0u) << answer.error().message;
  EXPECT_EQ(answer.error().hint, "use a smaller thickness, or open different faces");
  EXPECT_EQ(answer.error().kind, KernelErrorKind::Invalid);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
