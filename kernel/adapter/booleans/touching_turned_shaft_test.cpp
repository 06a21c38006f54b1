// A step standing on the end of a turned shaft, its circle touching the
// end's rim from inside: the shaft a revolve of a stepped profile about z
// (its circles in quarters from the profile's seam), the step a cylinder
// extruded from a circle (in quarters from the x axis). Where either has a
// vertex at the point of touch the pipeline could not cut the end face
// there, or could not sew its loops; every union must build, valid, measure
// as its closed form and be written with the loops through the point of
// touch sharing a vertex. A pocket sunk into the end the same way touches
// the shaft's wall from inside along a line and stays refused, built
// exactly where the end is chamfered.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/booleans/testing/written_body_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using api::ShapeHandle;
using testing::expect_loops_share_vertex_at;
using testing::expect_written_body;

constexpr double kPi = std::numbers::pi;

// A flange r 20 from z = 0 to 5 and a shaft r 10 from there to 40, its end
// chamfered `chamfer`, the profile drawn at `seam` degrees; `holes` bolt
// holes r 1.5 on the circle r 15 through the flange.
struct Shaft {
  double seam, chamfer;
  int holes;
};

ShapeHandle turned_shaft(const api::KernelOperations& ops, const Shaft& s) {
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  std::vector<api::skin::Point2> points = {{20, 0}, {20, 5}, {10, 5}};
  if (s.chamfer > 0) points.push_back({10, 40 - s.chamfer});
  points.push_back({10 - s.chamfer, 40});
  points.push_back({0, 40});
  points.push_back({0, 0});
  for (const api::skin::Point2 p : points) loop.segments.push_back(api::skin::LineTo{p});
  api::PlanarProfile profile;
  profile.outer = loop;
  const double q = s.seam * kPi / 180;
  profile.plane.origin = {0, 0, 0};
  profile.plane.x_axis = {std::cos(q), std::sin(q), 0};
  profile.plane.y_axis = {0, 0, 1};
  profile.plane.normal = {std::sin(q), -std::cos(q), 0};
  ShapeHandle shaft =
      ops.revolve_whole_flat_sides(ops.sketch_profile(profile).value(), {0, 0, 0}, {0, 0, 1}, 360)
          .value();
  for (int k = 0; k < s.holes; ++k) {
    const double a = (k + 0.5) * 2 * kPi / s.holes;
    shaft =
        ops.boolean(
               shaft,
               ops.cylinder({15 * std::cos(a), 15 * std::sin(a), -1}, {0, 0, 1}, 1.5, 7).value(),
               BooleanKind::Cut)
            .value();
  }
  return shaft;
}

double shaft_volume(const Shaft& s) {
  // The chamfer takes a triangle c × c / 2 turned about z at its centroid's
  // radius 10 − c / 3.
  return kPi * (400 * 5 + 100 * 35) - kPi * (10 - s.chamfer / 3) * s.chamfer * s.chamfer -
         s.holes * kPi * 2.25 * 5;
}

// A cylinder r from z = `from` to `to`, as an extrude of a sketched circle.
ShapeHandle disc_extruded(const api::KernelOperations& ops, double x, double y, double r,
                          double from, double to) {
  api::PlanarProfile disc;
  disc.outer = api::skin::CircleLoop{{x, y}, r};
  disc.plane.origin = {0, 0, from};
  return ops.extrude_profile(disc, 0, to - from, 0).value();
}

struct StepsOnAShaft {
  const char* name;
  Shaft shaft;
  std::vector<double> radii, angles;
};

std::vector<StepsOnAShaft> steps_on_shafts() {
  return {
      {"the seam at 0", {0, 0, 0}, {3, 6, 8}, {0, 37, 90, 180}},
      {"the seam at 37", {37, 0, 0}, {3, 6, 8}, {0, 37, 180}},
      {"the seam at 23", {23, 0, 0}, {3}, {23, 37}},
      {"the seam at 90", {90, 0, 0}, {3}, {23}},
      {"the end chamfered 1", {0, 1, 0}, {3, 6, 8}, {0, 37, 180}},
      {"twelve bolt holes in the flange", {0, 0, 12}, {3, 6}, {0, 180}},
  };
}

// Each shaft's unions are long under the sanitizers: the shafts run as
// tests of their own so that they can run side by side.
class StepsOnTurnedShafts : public ::testing::TestWithParam<StepsOnAShaft> {};

TEST_P(StepsOnTurnedShafts, AStepTouchingTheRimOfTheEndBuildsExactly) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const StepsOnAShaft& c = GetParam();
  const ShapeHandle shaft = turned_shaft(ops, c.shaft);
  const double body = shaft_volume(c.shaft);
  ASSERT_NEAR(ops.mass_properties(shaft).value().volume, body, 1e-9 * body) << c.name;
  const double rim = 10 - c.shaft.chamfer;
  for (const double r : c.radii)
    for (const double angle : c.angles) {
      const double a = angle * kPi / 180, d = rim - r;
      const ShapeHandle step = disc_extruded(ops, d * std::cos(a), d * std::sin(a), r, 40, 50);
      for (const bool swapped : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", a step r " + std::to_string(r) + " at " +
                     std::to_string(angle) + (swapped ? ", step first" : ""));
        const api::KernelResult<ShapeHandle> u = swapped
                                                     ? ops.boolean(step, shaft, BooleanKind::Union)
                                                     : ops.boolean(shaft, step, BooleanKind::Union);
        expect_written_body(ops, u, body + kPi * r * r * 10);
        if (u) expect_loops_share_vertex_at(ops, *u, {rim * std::cos(a), rim * std::sin(a), 40});
      }
    }
}

INSTANTIATE_TEST_SUITE_P(TouchingTurnedShaft, StepsOnTurnedShafts,
                         ::testing::ValuesIn(steps_on_shafts()));

// A pocket sunk into the end from z = 30, its circle touching the end's rim
// from inside, or 1e-6 inside it or past it, or at a centre typed to six
// decimals: the tool an extrude of a sketched circle or a cylinder, its top
// flush with the end or above it. Where the rim is the wall's, the pocket's
// wall touches it along a line, which no solid holds: refused naming that
// line. Where the rim is a chamfer's inner circle they touch at a point.
// Off the touch by 1e-6 either answer is sound, the touching one or the
// true one; what is built must be valid and measure as its closed form (the
// slivers the 1e-6 leaves are far below 1e-9 of it), and a refusal must be
// a sentence.
TEST(TouchingTurnedShaft, APocketTouchingTheRimOfTheEndIsExactOrRefused) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double kRounded = 2;  // the centre typed to six decimals
  const struct {
    Shaft shaft;
    double radius, angle, top, off;
    bool extruded;
  } cases[] = {
      {{0, 0, 0}, 3, 0, 40, 0, true},          {{0, 0, 0}, 3, 0, 40, 0, false},
      {{0, 0, 0}, 6, 90, 40, 0, true},         {{37, 0, 0}, 3, 0, 40, 0, true},
      {{0, 0, 0}, 3, 37, 50, 0, true},         {{0, 0, 0}, 3, 37, 50, kRounded, true},
      {{0, 0, 0}, 3, 0, 50, -1e-6, false},     {{0, 0, 0}, 6, 0, 50, 1e-6, true},
      {{37, 1, 0}, 3, 0, 50, 0, false},        {{37, 1, 0}, 3, 0, 50, 1e-6, false},
      {{37, 1, 0}, 3, 0, 50, kRounded, false}, {{37, 1, 0}, 6, 0, 50, 0, false},
      {{37, 1, 0}, 6, 0, 50, 1e-6, false},     {{37, 1, 0}, 3, 0, 50, 0, true},
      {{0, 1, 0}, 3, 37, 50, kRounded, false}, {{0, 1, 0}, 6, 0, 40, -1e-6, true},
  };
  for (const auto& c : cases) {
    const ShapeHandle shaft = turned_shaft(ops, c.shaft);
    const double a = c.angle * kPi / 180, rim = 10 - c.shaft.chamfer;
    const double d = rim - c.radius + (c.off == kRounded ? 0 : c.off);
    double x = d * std::cos(a), y = d * std::sin(a);
    if (c.off == kRounded) {
      x = std::round(x * 1e6) / 1e6;
      y = std::round(y * 1e6) / 1e6;
    }
    const ShapeHandle pocket =
        c.extruded ? disc_extruded(ops, x, y, c.radius, 30, c.top)
                   : ops.cylinder({x, y, 30}, {0, 0, 1}, c.radius, c.top - 30).value();
    SCOPED_TRACE("the seam at " + std::to_string(c.shaft.seam) + ", chamfered " +
                 std::to_string(c.shaft.chamfer) + ", a pocket r " + std::to_string(c.radius) +
                 " at " + std::to_string(c.angle) + " to z " + std::to_string(c.top) +
                 (c.off == kRounded ? ", its centre rounded" : ", off " + std::to_string(c.off)) +
                 (c.extruded ? ", extruded" : ", a cylinder"));
    const api::KernelResult<ShapeHandle> r = ops.boolean(shaft, pocket, BooleanKind::Cut);
    if (c.shaft.chamfer == 0 && c.off == 0) {
      EXPECT_FALSE(r) << "a body touching itself along the line of touch";
      if (!r) {
        EXPECT_NE(r.error().message.find("(a non-manifold edge)"), std::string::npos)
            << r.error().message;
      }
      continue;
    }
    if (!r) {
      EXPECT_EQ(r.error().message.rfind("boolean cut failed: ", 0), 0u) << r.error().message;
      continue;
    }
    const double body = shaft_volume(c.shaft) - kPi * c.radius * c.radius * 10;
    EXPECT_NEAR(ops.mass_properties(*r).value().volume, body, 1e-9 * body);
    EXPECT_TRUE(ops.validity_check(*r).value().valid);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
