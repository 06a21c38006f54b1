/*
 * Checks drafted extrusions of a 10 mm square with a round hole, along with a spline outline that
 * can only be extruded straight. Refusals are compared by their full text, and the planned
 * stations are measured by area, height and hole radius against values computed from the draft
 * angle.
 */
#include "kernel/api/skin/drafted_extrusion.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::kernel::api::skin {
namespace {

// The plane keeps its default; the height checks below count on its normal being +z through the
// origin.
PlanarProfile square_with_hole() {
  PlanarProfile p;
  p.outer = PathLoop{{LineTo{{10, 0}}, LineTo{{10, 10}}, LineTo{{0, 10}}}, {0, 0}};
  p.holes = {CircleLoop{{5, 5}, 2}};
  return p;
}

std::string refusal(const PlanarProfile& p, double start, double end, double draft) {
  auto plan = drafted_extrusion_plan(p, start, end, draft);
  return plan ? "<planned>" : plan.error();
}

TEST(DraftedExtrusion, RangeAndAngleRefusals) {
  const PlanarProfile p = square_with_hole();
  EXPECT_EQ(refusal(p, 5, 5, 0), "invalid extrude range 5..5");
  EXPECT_EQ(refusal(p, 6, -2.5, 0), "invalid extrude range 6..-2.5");
  EXPECT_EQ(refusal(p, 0, INFINITY, 0), "invalid extrude range 0..inf");
  EXPECT_EQ(refusal(p, 0, 1, 89), "draft angle must be between -89 and 89 degrees (got 89)");
  EXPECT_EQ(refusal(p, 0, 1, -89), "draft angle must be between -89 and 89 degrees (got -89)");
  EXPECT_EQ(refusal(p, 0, 1, NAN), "draft angle must be between -89 and 89 degrees (got NaN)");
  // Just inside the angle limit: tan(88.9°) is about 52, so over 0.01 mm the offset is about 0.52
  // mm, which the square can take.
  EXPECT_EQ(refusal(p, 0, 0.01, 88.9), "<planned>");
  // Offsets fail at the station, naming it (and the hole).
  EXPECT_EQ(refusal(p, 0, 20, 45),
            "draft at distance 20.000: segment 0 vanishes; the draft or offset is too large");
  PlanarProfile big_hole = square_with_hole();
  big_hole.holes = {CircleLoop{{5, 5}, 2}, CircleLoop{{2, 2}, 0.5}};
  // A negative draft shrinks holes. By 1.7321, the radius 2 of hole 0 survives and the 0.5 of hole
  // 1 does not.
  EXPECT_EQ(refusal(big_hole, -1, 0, -60),
            "draft at distance -1.000, hole 1: a circle of radius 0.5000 vanishes (offset "
            "1.7321)");
}

TEST(DraftedExtrusion, StationsAcrossThePlaneKeepACrease) {
  auto plan = drafted_extrusion_plan(square_with_hole(), -5, 10, 5);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->params, (std::vector<double>{-5, 0, 10}));
  EXPECT_EQ(plan->breaks, (std::vector<bool>{true, true, true}));
  const double t = std::tan(5 * 0.017453292519943295);
  for (std::size_t s = 0; s < 3; ++s) {
    const double w = plan->params[s];
    const SkinStation& station = plan->stations[s];
    ASSERT_EQ(station.loops.size(), 2u);
    const auto [centre, area] = loop_centre_and_area(station.loops[0]);
    EXPECT_NEAR(centre.z, w, 1e-12);
    // About 9.125 at w = -5, 10 at 0 and 8.250 at 10.
    const double side = 10 - 2 * std::abs(w) * t;  // inwards on both sides
    EXPECT_NEAR(area.z, side * side, 1e-9);
    const auto hole_area = loop_centre_and_area(station.loops[1]).second;
    EXPECT_LT(hole_area.z, 0.0);  // holes run the other way
    const Point3 on_hole = segment_point_at(station.loops[1][0], 0.0);
    EXPECT_NEAR(std::hypot(on_hole.x - 5, on_hole.y - 5), 2 + std::abs(w) * t, 1e-12);
  }
  auto two = drafted_extrusion_plan(square_with_hole(), 0, 10, 5);
  ASSERT_TRUE(two);
  // A range starting in the plane needs no extra station.
  EXPECT_EQ(two->params, (std::vector<double>{0, 10}));
}

TEST(DraftedExtrusion, SplinesOnlyWithoutDraft) {
  PlanarProfile p;
  p.outer = PathLoop{{CubicTo{{3, 4}, {7, 4}, {10, 0}}}, {0, 0}};
  auto prism = drafted_extrusion_plan(p, 0, 3, 0);
  ASSERT_TRUE(prism) << prism.error();
  // The refusal comes at 3.000, not 0.000: the first station has offset 0, which splines pass.
  EXPECT_EQ(refusal(p, 0, 3, 2),
            "draft at distance 3.000: profiles with spline segments cannot be offset");
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
