/*
 * Exercises the per-thread conversion state: installing and restoring the scale and angle factor,
 * scaling at 1 and at NaN, and counting nesting levels. The tests share their thread's state, so
 * scopes and guards are held in locals or blocks that close them before the defaults are checked
 * again.
 */
#include "kernel/io/convert/conversion_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantorel::kernel::io::convert {
namespace {

TEST(ConversionScale, ScopeInstallsAndRestoresAlsoWhenUnwinding) {
  EXPECT_EQ(length_scale(), 1.0);
  EXPECT_FALSE(plane_angle_factor().has_value());
  try {
    // The inner scope omits the angle factor, which installs "none" instead of inheriting 0.5; the
    // parameter factor then falls back to 1.
    ConversionScaleScope outer(25.4, 0.5);
    {
      ConversionScaleScope inner(10.0);
      EXPECT_EQ(length_scale(), 10.0);
      EXPECT_FALSE(plane_angle_factor().has_value());
      EXPECT_EQ(angle_parameter_factor(), 1.0);
    }
    EXPECT_EQ(length_scale(), 25.4);
    EXPECT_EQ(plane_angle_factor(), 0.5);
    throw std::runtime_error("conversion failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(length_scale(), 1.0);
  EXPECT_FALSE(plane_angle_factor().has_value());
}

TEST(ConversionScale, LengthsKeepTheirBitsAtOneAndNanCountsAsDifferent) {
  const double odd = 0.1 + 0.2;
  EXPECT_EQ(scaled_length(odd), odd);
  EXPECT_FALSE(lengths_scaled());
  {
    ConversionScaleScope scope(25.4);
    EXPECT_EQ(scaled_length(2.0), 50.8);
    const core::Point3 p = scaled_point(core::Point3(1, 2, 3));
    EXPECT_EQ(p.x, 25.4);
    EXPECT_EQ(p.y, 50.8);
    // Written as a product because 3 · 25.4 need not round to the same double as the literal 76.2.
    EXPECT_EQ(p.z, 3 * 25.4);
  }
  {
    ConversionScaleScope scope(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(lengths_scaled());
    EXPECT_TRUE(std::isnan(scaled_length(2.0)));
  }
}

TEST(ConversionScale, EachThreadStartsAtOne) {
  ConversionScaleScope scope(25.4, 0.01);
  // Both start at the opposite of the expected value, so a thread that wrote nothing would fail
  // the test.
  double seen_scale = 0.0;
  bool seen_factor = true;
  std::thread other([&] {
    seen_scale = length_scale();
    seen_factor = plane_angle_factor().has_value();
  });
  other.join();
  EXPECT_EQ(seen_scale, 1.0);
  EXPECT_FALSE(seen_factor);
}

TEST(ConversionScale, NestingGuardStopsPastTheLimitAndUnwindsItsLevels) {
  // Guards can be neither copied nor moved, so the vector holds them through pointers to keep all
  // levels open together.
  std::vector<std::unique_ptr<NestingGuard>> levels;
  for (std::size_t i = 0; i < kMaxStepNesting; ++i) {
    levels.push_back(std::make_unique<NestingGuard>());
    EXPECT_FALSE(levels.back()->too_deep());
  }
  {
    NestingGuard one_more;
    EXPECT_TRUE(one_more.too_deep());
  }
  levels.clear();
  NestingGuard fresh;
  EXPECT_FALSE(fresh.too_deep());
  EXPECT_EQ(display_text(nesting_too_deep_error()),
            "STEP geometry nests curves and surfaces more than 64 levels deep; the record is "
            "refused.");
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
