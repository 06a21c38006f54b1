/*
 * Checks the groove profile and helix that model_thread asks the kernel to sweep, and the sizes it
 * refuses. A recording kernel stores the sweep's arguments and then fails the call, so a run that
 * gets as far as the sweep ends in a known error and can be read back from the recorder. A run
 * refused on its sizes leaves the recorder empty. The expected numbers are those of M8x1.25, with
 * positions given as radii from the axis.
 */
#include "core/regen/features/model_thread.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/regen/driver/testing/edit_test_support.hpp"
#include "core/regen/holes/thread_designation.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::regen {
namespace {

namespace api = kernel::api;
using edit_testing::real_operations;

// Keeps what the sweep was asked for and refuses it, so no geometry is made.
class SweepRecorder : public api::ForwardingOperations {
 public:
  SweepRecorder() : ForwardingOperations(real_operations()) {}
  // Mutable because the overridden sweep is const; still empty afterwards means the sweep was
  // never reached.
  mutable std::optional<api::PlanarProfile> profile;
  mutable std::optional<api::skin::SweepHelix> helix;
  api::KernelResult<ShapeHandle> sweep_along_path(const api::PlanarProfile& p, const api::skin::SweepCurve& c,
                                                  api::skin::SweepOrientation o) const override {
    profile = p;
    // Throws, and so fails the test, when the curve holds anything but a helix.
    helix = std::get<api::skin::SweepHelix>(c);
    EXPECT_EQ(o, api::skin::SweepOrientation::Frenet);
    return base::Err(api::KernelError::invalid("not swept in this test"));
  }
};

ThreadSpec m8() { return parse_thread_designation("M8x1.25", false).value(); }

TEST(ModelThread, GrooveAndHelix) {
  struct Case {
    bool internal;
    double radius, length;
    bool run_out;
    double outer, outer_width, inner, inner_width, offset, turns;
  };
  // The wide side passes the cylinder by 0.0625: 4 + 0.0625 on the shaft, 3.4 - 0.0625 in the
  // hole. The flanks give the widths: 0.15625 + 2 * 0.8293 * tan 30° = 1.1138 in the first row.
  const Case cases[] = {
      {false, 4, 12, false, 4.0625, 1.1138, 3.2332, 0.15625, 0.5569, 9.7},
      {false, 4, 12, true, 4.0625, 1.1138, 3.2332, 0.15625, 2.375, 11.5},
      {true, 3.4, 10, true, 4, 0.15625, 3.3375, 0.9212, 1.875, 9.5},
  };
  for (const Case& c : cases) {
    SweepRecorder kernel;
    auto made = model_thread(kernel, m8(), c.internal, c.radius, {0, 0, 0}, {0, 0, 1}, c.length, c.run_out, false);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "modeled thread: not swept in this test");
    ASSERT_TRUE(kernel.helix && kernel.profile);
    const auto& loop = std::get<api::skin::PathLoop>(kernel.profile->outer);
    ASSERT_EQ(loop.segments.size(), 4u);
    // The end point of segment i. corner(1) lies diagonally across from the start, so these two
    // points fix both radii and both widths.
    const auto corner = [&](std::size_t i) { return std::get<api::skin::LineTo>(loop.segments[i]).to; };
    EXPECT_NEAR(loop.start.x, c.inner, 1e-4);
    EXPECT_NEAR(-2 * loop.start.y, c.inner_width, 1e-4);
    EXPECT_NEAR(corner(1).x, c.outer, 1e-4);
    EXPECT_NEAR(2 * corner(1).y, c.outer_width, 1e-4);
    EXPECT_NEAR(kernel.helix->origin.z, -c.offset, 1e-4);
    EXPECT_NEAR(kernel.helix->turns, c.turns, 1e-9);
    EXPECT_NEAR(kernel.helix->radius, (c.outer + c.inner) / 2, 1e-4);
    EXPECT_EQ(kernel.helix->pitch, 1.25);
    EXPECT_EQ(kernel.helix->start_direction.x, 1.0);
    // With run-out the helix ends exactly at the length: -2.375 + 11.5 * 1.25 = 12. Without it the
    // first row ends at -0.5569 + 9.7 * 1.25 = 11.568, so the equality does not hold there.
    if (c.run_out) {
      EXPECT_NEAR(kernel.helix->origin.z + kernel.helix->turns * 1.25, c.length, 1e-9);
    }
  }
  // An axis along x seeds the reference direction with y.
  SweepRecorder kernel;
  (void)model_thread(kernel, m8(), false, 4, {0, 0, 0}, {1, 0, 0}, 12, false, true);
  ASSERT_TRUE(kernel.helix);
  EXPECT_EQ(kernel.helix->start_direction.y, 1.0);
  EXPECT_TRUE(kernel.helix->left_handed);
}

TEST(ModelThread, Refusals) {
  struct Case {
    bool internal;
    double diameter, length;
    std::string message;
  };
  const Case cases[] = {
      {false, 8.2, 12, "the shaft (Ø8.2) is too large for M8x1.25 (major Ø8)"},
      {false, 6.5, 12, "the shaft (Ø6.5) is not larger than the thread's minor diameter (Ø6.47)"},
      {true, 6, 10, "the hole (Ø6) is too small for M8x1.25: drill it to the tap drill Ø6.8 (minor Ø6.65)"},
      {true, 8, 10, "the hole (Ø8) is not smaller than the thread's major diameter (Ø8); use the tap drill Ø6.8"},
      {false, 8, 600, "the thread is too long to model (480 turns > 400); use a cosmetic thread"},
      {false, 8, 0.05, "the thread is shorter than half a pitch"},
  };
  // The length limits follow from the pitch: 600 / 1.25 is 480 turns, and 0.05 is under half a
  // pitch, 0.625.
  for (const Case& c : cases) {
    SweepRecorder kernel;
    auto made = model_thread(kernel, m8(), c.internal, c.diameter / 2, {0, 0, 0}, {0, 0, 1}, c.length, false, false);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), c.message);
    EXPECT_FALSE(kernel.helix);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
