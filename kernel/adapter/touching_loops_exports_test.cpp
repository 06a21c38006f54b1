// Profiles whose loops only touch: a circle r 5 at (15, 0) inside a circle
// r 20, and a circle r 4 tangent inside a plate's R10 corner arc. Extruded,
// the body keeps the closed-form volume, its check finds nothing (the loops
// meet at one shared vertex, which is no crossing), and its STEP file reads
// back as a valid solid of the same volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::skin::ArcTo;
using api::skin::CircleLoop;
using api::skin::LineTo;
using api::skin::PathLoop;
using api::skin::PlanarProfile;
using api::skin::ProfileLoop;
using core::Point2;

constexpr double kPi = std::numbers::pi;
constexpr double kHeight = 10;

// A 60 x 30 plate whose corner at (60, 30) is rounded R10 about (50, 20).
ProfileLoop plate_with_round_corner() {
  const double h = 10 * std::sqrt(0.5);
  PathLoop loop;
  loop.start = {0, 0};
  loop.segments = {LineTo{{60, 0}}, LineTo{{60, 20}}, ArcTo{{50 + h, 20 + h}, {50, 30}},
                   LineTo{{0, 30}}, LineTo{{0, 0}}};
  return loop;
}

struct Touching {
  const char* name;
  ProfileLoop outer;
  ProfileLoop hole;
  double area;  // of the profile, in closed form
};

std::vector<Touching> touching_profiles() {
  const double a = kPi / 4;
  return {
      {"r5 at (15, 0) inside r20", CircleLoop{{0, 0}, 20}, CircleLoop{{15, 0}, 5}, 375 * kPi},
      {"r4 tangent inside the R10 corner", plate_with_round_corner(),
       CircleLoop{{50 + 6 * std::cos(a), 20 + 6 * std::sin(a)}, 4},
       60 * 30 - (100 - 25 * kPi) - 16 * kPi},
  };
}

TEST(TouchingLoops, ExtrudeToAValidBodyWhoseStepFileReadsBackValid) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const Touching& c : touching_profiles()) {
    SCOPED_TRACE(c.name);
    PlanarProfile profile;
    profile.outer = c.outer;
    profile.holes = {c.hole};
    const auto face = ops.sketch_profile(profile);
    ASSERT_TRUE(face) << face.error().message;
    const auto body = ops.extrude(face.value(), {0, 0, kHeight});
    ASSERT_TRUE(body) << body.error().message;
    const double volume = c.area * kHeight;
    const auto mass = ops.mass_properties(body.value());
    ASSERT_TRUE(mass);
    EXPECT_NEAR(mass.value().volume, volume, 1e-6 * volume);
    const auto report = ops.validity_check(body.value());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report.value().valid) << report.value().message.value_or("");
    EXPECT_FALSE(report.value().warnings) << *report.value().warnings;

    const api::ShapeHandle bodies[] = {body.value()};
    const auto text = ops.step_export(bodies, "touching");
    ASSERT_TRUE(text) << text.error().message;
    const std::vector<std::uint8_t> bytes(text.value().begin(), text.value().end());
    const auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read.value().bodies.size(), 1u);
    for (const std::string& w : read.value().warnings) ADD_FAILURE() << "import warning: " << w;
    const api::ShapeHandle& back = read.value().bodies[0].shape;
    const auto read_report = ops.validity_check(back);
    ASSERT_TRUE(read_report);
    EXPECT_TRUE(read_report.value().valid) << read_report.value().message.value_or("");
    EXPECT_FALSE(read_report.value().warnings) << *read_report.value().warnings;
    const auto read_mass = ops.mass_properties(back);
    ASSERT_TRUE(read_mass);
    EXPECT_NEAR(read_mass.value().volume, volume, 1e-6 * volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
