// A flat cut tangent to a turned shaft, the flat running down through the
// flange: the flange's top keeps the shaft's circle as its inner loop, and
// that circle touches the flat's edge of the outer loop at the tangent
// point. Written as it is held (the circle's vertex lying inside the flat's
// edge), another reader takes the two loops for loops that cross. Every
// written body must have loops that touch only at a vertex they share and
// no edge shorter than the declared uncertainty, read back as the body, and
// measure as the closed form.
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
using testing::expect_written_body;

constexpr double kPi = std::numbers::pi;

// The area of the disc of radius r beyond the chord at distance d from its
// centre.
double segment_area(double r, double d) {
  if (d >= r) return 0.0;
  return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
}

// A shaft turned about the y axis: radius `flange` from y = 0 to 5, radius
// `shaft` from there to 40, the profile's seam turned `turn` degrees about
// the axis; each flat side one face or four.
struct Shaft {
  double flange, shaft, turn;
  bool whole_sides;
};

ShapeHandle turned_shaft(const api::KernelOperations& ops, const Shaft& s) {
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  for (const api::skin::Point2 p : {api::skin::Point2{s.flange, 0},
                                    {s.flange, 5},
                                    {s.shaft, 5},
                                    {s.shaft, 40},
                                    {0, 40},
                                    {0, 0}})
    loop.segments.push_back(api::skin::LineTo{p});
  api::PlanarProfile profile;
  profile.outer = loop;
  const ShapeHandle face = ops.sketch_profile(profile).value();
  const ShapeHandle turned =
      s.whole_sides ? ops.revolve_whole_flat_sides(face, {0, 0, 0}, {0, 1, 0}, 360).value()
                    : ops.revolve(face, {0, 0, 0}, {0, 1, 0}, 360).value();
  const double a = s.turn * kPi / 180, c = std::cos(a), n = std::sin(a);
  return ops
      .transform(turned,
                 core::Matrix4::from_cols({c, 0, -n, 0}, {0, 1, 0, 0}, {n, 0, c, 0}, {0, 0, 0, 1}))
      .value();
}

TEST(TangentFlatExports, LoopsTouchingAtTheTangentPointShareAVertexInTheFile) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const struct {
    const char* name;
    Shaft shaft;
    double flat;  // the cut keeps x <= flat
  } cases[] = {
      {"the flat tangent to the shaft, the seam at the tangent point", {20, 10, 0, true}, 10},
      {"the seam a quarter turn away", {20, 10, 90, true}, 10},
      {"the seam 37 degrees away", {20, 10, 37, true}, 10},
      {"the seam opposite", {20, 10, 180, true}, 10},
      {"a slimmer shaft, a narrower flange", {15, 6, 0, true}, 6},
      {"four quarters on each flat side", {20, 10, 0, false}, 10},
      {"a flat clear of the shaft", {20, 10, 0, true}, 10.5},
      {"a flat into the shaft", {20, 10, 0, true}, 9.5},
  };
  for (const auto& c : cases) {
    const ShapeHandle shaft = turned_shaft(ops, c.shaft);
    const double whole =
        kPi * (c.shaft.flange * c.shaft.flange * 5 + c.shaft.shaft * c.shaft.shaft * 35);
    const double kept =
        whole - segment_area(c.shaft.flange, c.flat) * 5 - segment_area(c.shaft.shaft, c.flat) * 35;
    // The cut by the box beyond the flat and the intersection with the box
    // before it are the same body.
    const ShapeHandle beyond = ops.box({c.flat, -1, -30}, {c.flat + 20, 41, 30}).value();
    const ShapeHandle before = ops.box({c.flat - 60, -1, -30}, {c.flat, 41, 30}).value();
    for (const BooleanKind kind : {BooleanKind::Cut, BooleanKind::Intersect}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(api::boolean_label(kind)));
      expect_written_body(ops,
                          kind == BooleanKind::Cut ? ops.boolean(shaft, beyond, kind)
                                                   : ops.boolean(before, shaft, kind),
                          kept);
    }
  }
}

// The same flat cut only through the flange, its top flush with the
// flange's: the box's side touches the shaft at the point where the shaft
// leaves the flange. The pipeline cannot sew the flange's top there;
// stretching the box up past the flange adds only room beside the shaft,
// which its side merely touches, so the cut is the longer box's. Where the
// flat runs into the shaft (9.5), the shaft reaches into that room and the
// cut is left to the pipeline, which builds it.
TEST(TangentFlatExports, AFlangeCutFlushWithItsTopAndTangentToTheShaftBuilds) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const struct {
    const char* name;
    Shaft shaft;
    double flat;
  } cases[] = {
      {"the seam at the tangent point", {20, 10, 0, true}, 10},
      {"the seam a quarter turn away", {20, 10, 90, true}, 10},
      {"the seam 37 degrees away", {20, 10, 37, true}, 10},
      {"a slimmer shaft, a narrower flange", {15, 6, 0, true}, 6},
      {"four quarters on each flat side", {20, 10, 0, false}, 10},
      {"a flat into the shaft", {20, 10, 0, true}, 9.5},
      {"a flat clear of the shaft", {20, 10, 0, true}, 10.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle shaft = turned_shaft(ops, c.shaft);
    const double whole =
        kPi * (c.shaft.flange * c.shaft.flange * 5 + c.shaft.shaft * c.shaft.shaft * 35);
    const ShapeHandle box = ops.box({c.flat, -1, -30}, {c.flat + 20, 5, 30}).value();
    expect_written_body(ops, ops.boolean(shaft, box, BooleanKind::Cut),
                        whole - segment_area(c.shaft.flange, c.flat) * 5);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
