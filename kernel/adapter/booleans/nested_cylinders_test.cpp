// A cylinder standing inside another on their shared end face, its wall
// touching the other's from inside along a line: the pipeline fails along
// that line at every tolerance, on the quarter seams and off them. The
// union is the outer cylinder and the intersection the inner one, each
// measured against its closed form and read back from its file; cut by the
// outer one, the inner one leaves nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using api::ShapeHandle;

constexpr double kPi = std::numbers::pi;

void expect_body_of(const api::KernelOperations& ops, const KernelResult<ShapeHandle>& body,
                    double volume) {
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_TRUE(ops.validity_check(*body).value().valid);
  EXPECT_NEAR(ops.mass_properties(*body).value().volume, volume, 1e-9 * volume);
  const auto text = ops.step_export(std::span(&*body, 1), "cylinders");
  ASSERT_TRUE(text) << text.error().message;
  const std::vector<std::uint8_t> bytes(text->begin(), text->end());
  const auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->bodies.size(), 1u);
  EXPECT_NEAR(ops.mass_properties(read->bodies[0].shape).value().volume, volume, 1e-6 * volume);
}

TEST(NestedCylinders, ACylinderTouchingAnotherFromInsideIsAnsweredExactly) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const struct {
    const char* name;
    double big, small, angle;  // radii; the direction of the line of touch, degrees
    double base, height;       // the small cylinder's, along the big one's axis (0 .. 10)
  } cases[] = {
      {"r 3 in r 10 on the quarter seam, both 10 high", 10, 3, 0, 0, 10},
      {"on the next quarter seam", 10, 3, 90, 0, 10},
      {"off the seams", 10, 3, 23, 0, 10},
      {"off the seams, the other way round", 10, 3, 200, 0, 10},
      {"half as high, on the shared bottom", 10, 3, 0, 0, 5},
      {"half as high, on the shared top", 10, 3, 37, 5, 5},
      {"an eccentric step r 6 in r 10", 10, 6, 0, 0, 10},
      {"a pin r 2.5 in r 10", 10, 2.5, 270, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double a = c.angle * kPi / 180, d = c.big - c.small;
    const ShapeHandle big = ops.cylinder({0, 0, 0}, {0, 0, 1}, c.big, 10).value();
    const ShapeHandle small =
        ops.cylinder({d * std::cos(a), d * std::sin(a), c.base}, {0, 0, 1}, c.small, c.height)
            .value();
    const double outer = kPi * c.big * c.big * 10, inner = kPi * c.small * c.small * c.height;
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "small first" : "big first");
      const ShapeHandle& first = swapped ? small : big;
      const ShapeHandle& second = swapped ? big : small;
      expect_body_of(ops, ops.boolean(first, second, BooleanKind::Union), outer);
      expect_body_of(ops, ops.boolean(first, second, BooleanKind::Intersect), inner);
    }
    // Cut by the outer one, the inner one leaves nothing.
    const KernelResult<ShapeHandle> none = ops.boolean(small, big, BooleanKind::Cut);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message,
              "boolean cut: the result is empty (the tool covers the whole body)");
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
