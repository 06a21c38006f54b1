// A cylinder whose disc lies within another's, their walls touching from
// inside along a line, standing on the other's cap or reaching past it: a
// step on a shaft's end, a pin rising from a cylinder's floor past its top.
// The union, what the inner one keeps beyond the outer and their
// intersection are manifold solids (the cap's loops touch at one point):
// each must build, valid, measure as its closed form and be written with
// loops that touch at a vertex they share. The outer one cut by the inner
// leaves a wall of no thickness along the line, which no solid holds: that
// is refused with a sentence naming the line and what to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/booleans/testing/written_body_test_support.hpp"
#include "kernel/adapter/import/work_items.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using api::ShapeHandle;
using testing::expect_loops_share_vertex_at;
using testing::expect_written_body;

constexpr double kPi = std::numbers::pi;

// The outer cylinder stands on z = 0 with radius `outer` and height
// `height`; the inner one of radius `inner` spans z from `from` to `to`,
// its axis `outer - inner` from the outer one's towards `angle` degrees, so
// that the walls touch along the line at that angle. The cylinders' circles
// are four quarter arcs from the x axis: at 0, 90, 180 and 270 degrees the
// line runs along a vertex of each.
struct TouchingPair {
  const char* name;
  double outer, height, inner, angle, from, to;
};

constexpr TouchingPair kPairs[] = {
    {"a step r 6 on a shaft r 10 h 20, on the quarter seam", 10, 20, 6, 0, 20, 25},
    {"the step on the next quarter seam", 10, 20, 6, 90, 20, 25},
    {"the step off the seams", 10, 20, 6, 37, 20, 25},
    {"the step off the seams, the other way round", 10, 20, 6, 200, 20, 27},
    {"the step reaching 5 into the shaft", 10, 20, 6, 0, 15, 25},
    {"the step reaching into the shaft, off the seams", 10, 20, 6, 23, 15, 25},
    {"a pin r 3 rising from the floor of r 10 h 10 to 15", 10, 10, 3, 0, 0, 15},
    {"the pin on the quarter seam at 270", 10, 10, 3, 270, 0, 15},
    {"the pin off the seams", 10, 10, 3, 141.5, 0, 15},
    {"the pin through both caps", 10, 10, 3, 311.7, -3, 13},
    {"a pin r 2.5 standing under the bottom cap", 10, 10, 2.5, 180, -5, 0},
    {"a step r 5 on r 8 h 12", 8, 12, 5, 60, 12, 20},
    // Within the outer one's span alone: only cut from it.
    {"a hole r 2.5 through r 10 h 10 off the seams", 10, 10, 2.5, 23, 0, 10},
    {"a hole r 4 through off the seams", 10, 10, 4, 163, 0, 10},
    {"a hole r 3 through near the seam", 10, 10, 3, 5, 0, 10},
    {"a blind hole r 4 from the bottom", 10, 10, 4, 23, 0, 5},
};

struct Made {
  ShapeHandle outer, inner;
  double beyond, within;  // the inner one's lengths beyond the outer's caps and within them
};

Made made(const api::KernelOperations& ops, const TouchingPair& c) {
  const double a = c.angle * kPi / 180, d = c.outer - c.inner;
  return {
      ops.cylinder({0, 0, 0}, {0, 0, 1}, c.outer, c.height).value(),
      ops.cylinder({d * std::cos(a), d * std::sin(a), c.from}, {0, 0, 1}, c.inner, c.to - c.from)
          .value(),
      std::max(0.0, std::min(c.to, 0.0) - c.from) +
          std::max(0.0, c.to - std::max(c.from, c.height)),
      std::max(0.0, std::min(c.to, c.height) - std::max(c.from, 0.0))};
}

TEST(TouchingCylinders, UnionsOfACylinderStandingOnAnotherFromInsideAreExact) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const TouchingPair& c : kPairs) {
    const Made m = made(ops, c);
    if (m.beyond == 0) continue;
    const double disc = kPi * c.inner * c.inner;
    const double united = kPi * c.outer * c.outer * c.height + disc * m.beyond;
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? ", inner first" : ", outer first"));
      const api::KernelResult<ShapeHandle> r =
          swapped ? ops.boolean(m.inner, m.outer, BooleanKind::Union)
                  : ops.boolean(m.outer, m.inner, BooleanKind::Union);
      expect_written_body(ops, r, united);
      if (!r) continue;
      const double a = c.angle * kPi / 180;
      for (const double cap : {0.0, c.height})
        expect_loops_share_vertex_at(ops, *r, {c.outer * std::cos(a), c.outer * std::sin(a), cap});
    }
    SCOPED_TRACE(c.name);
    // Beyond both caps it keeps two pieces.
    expect_written_body(ops, ops.boolean(m.inner, m.outer, BooleanKind::Cut), disc * m.beyond,
                        c.from < 0 && c.to > c.height ? 2 : 1);
    if (m.within > 0)
      for (const bool swapped : {false, true})
        expect_written_body(ops,
                            swapped ? ops.boolean(m.inner, m.outer, BooleanKind::Intersect)
                                    : ops.boolean(m.outer, m.inner, BooleanKind::Intersect),
                            disc * m.within);
  }
}

// Refused with the sentence that names the line where material would touch
// material and says what to do, not a phase of the pipeline that failed,
// and never built as a body whose faces merely meet along that line.
void expect_line_of_touch_refusal(const api::KernelResult<ShapeHandle>& r, const core::Point3& on) {
  ASSERT_FALSE(r);
  const std::string& m = r.error().message;
  EXPECT_NE(m.find("is tangent to"), std::string::npos) << m;
  EXPECT_NE(m.find("non-manifold"), std::string::npos) << m;
  // The line runs along the walls' axes through the point of touch.
  const std::size_t from = m.find("along the line from (");
  ASSERT_NE(from, std::string::npos) << m;
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  ASSERT_EQ(std::sscanf(m.c_str() + from, "along the line from (%lf, %lf, %lf) to (%lf, %lf, %lf)",
                        &x0, &y0, &z0, &x1, &y1, &z1),
            6)
      << m;
  EXPECT_NEAR(x0, on.x, 1e-4) << m;
  EXPECT_NEAR(y0, on.y, 1e-4) << m;
  EXPECT_NEAR(x1, on.x, 1e-4) << m;
  EXPECT_NEAR(y1, on.y, 1e-4) << m;
  EXPECT_GT(std::abs(z1 - z0), 1.0) << m;
  EXPECT_NE(r.error().hint.value_or("").find("move the bodies apart or let them overlap"),
            std::string::npos);
}

core::Point3 at_angle(double radius, double degrees) {
  const double a = degrees * kPi / 180;
  return {radius * std::cos(a) + 0.0, radius * std::sin(a) + 0.0, 0};
}

// The inner one as an extrude of a sketched circle, as a pocket drawn on a
// face is made.
ShapeHandle inner_extruded(const api::KernelOperations& ops, const TouchingPair& c) {
  const core::Point3 centre = at_angle(c.outer - c.inner, c.angle);
  api::PlanarProfile disc;
  disc.outer = api::skin::CircleLoop{{centre.x, centre.y}, c.inner};
  disc.plane.origin = {0, 0, c.from};
  return ops.extrude_profile(disc, 0, c.to - c.from, 0).value();
}

// The outer one cut by an inner one that runs along its wall, a cylinder
// or an extrude: the answer would be a wall of no thickness along the line
// of touch.
// Each pair's cuts are long under the sanitizers: the pairs run as tests of
// their own so that they can run side by side.
class WallsOfNoThickness : public ::testing::TestWithParam<TouchingPair> {};

TEST_P(WallsOfNoThickness, CuttingAWallOfNoThicknessNamesTheLineOfTouch) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const TouchingPair& c = GetParam();
  const Made m = made(ops, c);
  if (m.within == 0) return;
  SCOPED_TRACE(c.name);
  expect_line_of_touch_refusal(ops.boolean(m.outer, m.inner, BooleanKind::Cut),
                               at_angle(c.outer, c.angle));
  SCOPED_TRACE("extruded");
  expect_line_of_touch_refusal(ops.boolean(m.outer, inner_extruded(ops, c), BooleanKind::Cut),
                               at_angle(c.outer, c.angle));
}

INSTANTIATE_TEST_SUITE_P(TouchingCylinders, WallsOfNoThickness, ::testing::ValuesIn(kPairs));

// A boss on the floor of a counterbore of 20 × 5 in a plate, touching its
// wall; a pin in a pocket's corner rounded 5, touching the corner's arc:
// the boss's or pin's wall would touch the bore's along a line, material on
// both sides.
TEST(TouchingCylinders, ABossTouchingABoresWallFromInsideNamesTheLineOfTouch) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle plate = ops.box({-15, -15, 0}, {15, 15, 10}).value();
  const ShapeHandle bored =
      ops.boolean(plate, ops.cylinder({0, 0, 5}, {0, 0, 1}, 10, 6).value(), BooleanKind::Cut)
          .value();
  const struct { double radius, angle; } bosses[] = {{2.5, 0}, {2.5, 90}, {4, 23}, {2.5, 200}};
  for (const auto& b : bosses) {
    SCOPED_TRACE("a boss r " + std::to_string(b.radius) + " at " + std::to_string(b.angle));
    const core::Point3 c = at_angle(10 - b.radius, b.angle);
    const ShapeHandle boss = ops.cylinder({c.x, c.y, 5}, {0, 0, 1}, b.radius, 5).value();
    expect_line_of_touch_refusal(ops.boolean(bored, boss, BooleanKind::Union),
                                 at_angle(10, b.angle));
    expect_line_of_touch_refusal(ops.boolean(boss, bored, BooleanKind::Union),
                                 at_angle(10, b.angle));
  }
  // The pocket x, y 0 .. 20, 10 deep, its corner at the origin rounded 5.
  api::skin::PathLoop loop;
  loop.start = {5, 0};
  const double bend = 5 - 5 / std::sqrt(2.0);
  loop.segments = {api::skin::LineTo{{20, 0}}, api::skin::LineTo{{20, 20}},
                   api::skin::LineTo{{0, 20}}, api::skin::LineTo{{0, 5}},
                   api::skin::ArcTo{{bend, bend}, {5, 0}}};
  api::PlanarProfile profile;
  profile.outer = loop;
  const ShapeHandle block = ops.box({-10, -10, 0}, {30, 30, 15}).value();
  const ShapeHandle pocketed =
      ops.boolean(block, ops.extrude_profile(profile, 5, 16, 0).value(), BooleanKind::Cut).value();
  const double centre = 5 - 2 / std::sqrt(2.0);
  const ShapeHandle pin = ops.cylinder({centre, centre, 5}, {0, 0, 1}, 3, 10).value();
  SCOPED_TRACE("a pin r 3 in the corner");
  expect_line_of_touch_refusal(ops.boolean(pocketed, pin, BooleanKind::Union), {bend, bend, 0});
}

}  // namespace
}  // namespace vantorel::kernel::adapter
