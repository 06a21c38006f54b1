/*
 * Checks how process defaults, request overrides and directions resolve, and the exact sentence
 * given for each refusal. The tests build a request for one process, edit a few members and
 * compare the outcome. The refusal table holds whole messages rather than mere failure, so it also
 * fixes which rule wins when a request breaks two at once. Changing the wording or the order of
 * checks in the resolver shows up here.
 */
#include "core/check/findings/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vantorel::core::check {
namespace {

using kernel::core::Vector3;

// An empty std::function converts to false, so leaving out the edit gives a request with nothing
// but the process set.
CheckRequest request(ProcessKind p, std::function<void(CheckRequest&)> edit = {}) {
  CheckRequest r;
  r.process = p;
  if (edit) edit(r);
  return r;
}

TEST(CheckParamsTest, ProcessDefaults) {
  const CheckLimits cnc = resolve_check_params(request(ProcessKind::kCnc))->limits;
  EXPECT_EQ(cnc.min_wall, 0.8);
  EXPECT_EQ(cnc.tool_radius, 1.0);
  EXPECT_EQ(cnc.max_pocket_depth_ratio, 4.0);
  EXPECT_EQ(cnc.build_volume, (std::array<double, 3>{500, 400, 300}));
  EXPECT_TRUE(cnc.undercuts);
  EXPECT_TRUE(cnc.standard_holes);
  // Limits that do not apply to a process must be empty rather than zero, because an empty
  // optional is what marks a threshold as off.
  EXPECT_FALSE(cnc.max_wall || cnc.overhang_angle || cnc.max_bridge || cnc.min_draft || cnc.sheet_tolerance ||
               cnc.min_bend_radius_ratio);
  const CheckLimits general = default_limits(ProcessKind::kGeneral);
  EXPECT_FALSE(general.tool_radius || general.max_pocket_depth_ratio || general.overhang_angle ||
               general.max_bridge || general.min_draft || general.sheet_tolerance || general.min_bend_radius_ratio ||
               general.build_volume);
  EXPECT_EQ(general.min_wall, 0.5);
  EXPECT_EQ(general.min_feature, 0.1);
  EXPECT_EQ(process_word(ProcessKind::kPrintSla), "print_sla");
  EXPECT_EQ(process_label(ProcessKind::kPrintSla), "3D printing (SLA/resin)");
  EXPECT_EQ(process_from_word("sheet_metal"), ProcessKind::kSheetMetal);
  // Process words are case-sensitive, so the upper-case form is not found.
  EXPECT_FALSE(process_from_word("CNC"));
}

TEST(CheckParamsTest, OverridesSetAndUnset) {
  auto r = resolve_check_params(request(ProcessKind::kCnc, [](CheckRequest& q) {
    // Assigning an empty inner optional leaves the outer one engaged, which is the "null" state
    // that disables the limit. A default-constructed member would mean "absent" and keep 0.8.
    q.params.min_wall = std::optional<double>{};
    // CNC has no bridge limit by default, so this shows that an override can switch a threshold
    // on.
    q.params.max_bridge = 3.0;
    q.params.build_volume = std::optional<std::vector<double>>{};
    q.params.min_feature = -0.0;
    q.params.undercuts = false;
    q.params.min_draft = 44.9;
    // The smallest positive double must pass, since the rule is greater than zero with no lower
    // margin.
    q.params.tool_radius = std::numeric_limits<double>::denorm_min();
  }));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->limits.min_wall);
  EXPECT_EQ(r->limits.max_bridge, 3.0);
  EXPECT_FALSE(r->limits.build_volume);
  EXPECT_EQ(r->limits.min_feature, 0.0);
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check after the -0.0
  // given above.
  EXPECT_FALSE(std::signbit(r->limits.min_feature));
  EXPECT_FALSE(r->limits.undercuts);
  EXPECT_EQ(r->limits.min_draft, 44.9);
  EXPECT_EQ(r->build_direction, (Vector3{0, 0, 1}));
}

TEST(CheckParamsTest, RefusalsInOrder) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // The process matters for some cases. A maxWall of 1.0 is refused under injection, whose default
  // minimum is 1.2, but would pass under CNC, whose minimum is 0.8.
  struct Case {
    ProcessKind process;
    std::function<void(CheckRequest&)> edit;
    std::string text;
  };
  const Case cases[] = {
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.min_wall = 0.0; },
       "params.minWall must be a positive number (or null to disable)"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.max_bridge = -2.0; },
       "params.maxBridge must be a positive number (or null to disable)"},
      {ProcessKind::kCnc, [nan](CheckRequest& q) { q.params.min_bend_radius_ratio = nan; },
       "params.minBendRadiusRatio must be a positive number (or null to disable)"},
      {ProcessKind::kCnc, [inf](CheckRequest& q) { q.params.tool_radius = inf; },
       "params.toolRadius must be a positive number (or null to disable)"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.overhang_angle = 90.0; },
       "params.overhangAngle must be below 90 degrees"},
      {ProcessKind::kCnc,
       [](CheckRequest& q) {
         // Both angles are out of range; the overhang rule is tested first, so its sentence is the
         // one returned.
         q.params.overhang_angle = 95.0;
         q.params.min_draft = 50.0;
       },
       "params.overhangAngle must be below 90 degrees"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.min_draft = 45.0; },
       "params.minDraft must be below 45 degrees"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.build_volume = std::vector<double>{100, 0, 50}; },
       "params.buildVolume must be three positive numbers [x, y, z] (mm)"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.build_volume = std::vector<double>{100, 50}; },
       "params.buildVolume must be three positive numbers [x, y, z] (mm)"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.min_feature = -0.5; },
       "params.minFeature must be a number ≥ 0"},
      {ProcessKind::kInjection, [](CheckRequest& q) { q.params.max_wall = 1.0; },
       "params.minWall must be smaller than maxWall"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.build_direction = DirectionSpec{std::string("up")}; },
       "buildDirection: unknown direction 'up' (use \"+Z\", \"-X\", ... or [x, y, z])"},
      {ProcessKind::kCnc,
       [](CheckRequest& q) { q.build_direction = DirectionSpec{std::array<double, 3>{0, 0, 0}}; },
       "buildDirection: direction must not be the zero vector"},
      {ProcessKind::kCnc, [](CheckRequest& q) { q.params.setups = std::vector<DirectionSpec>{}; },
       "params.setups must list at least one direction"},
      {ProcessKind::kCnc,
       [](CheckRequest& q) {
         // The first entry is valid and the second is not, which shows that parsing goes on past
         // the first setup.
         q.params.setups = std::vector<DirectionSpec>{std::string("+Z"), std::string("Q")};
       },
       "params.setups: unknown direction 'Q' (use \"+Z\", \"-X\", ... or [x, y, z])"},
      // A parameter refusal wins over a bad direction.
      {ProcessKind::kCnc,
       [](CheckRequest& q) {
         // The loop over the numeric limits ends the resolution before the direction is parsed.
         q.params.min_wall = -1.0;
         q.build_direction = DirectionSpec{std::string("up")};
       },
       "params.minWall must be a positive number (or null to disable)"},
  };
  for (const Case& c : cases) {
    const auto r = resolve_check_params(request(c.process, c.edit));
    // Stops the test at the first request that is wrongly accepted, because reading the error of a
    // successful result makes no sense. The expected text is printed to identify the case.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
  }
}

TEST(CheckParamsTest, Directions) {
  // A filled unit means success with exactly that vector; nullopt means refusal with the given
  // error text.
  struct Case {
    DirectionSpec spec;
    std::optional<Vector3> unit;
    std::string error;
  };
  const double nan = std::nan("");
  // The two extreme triples probe the length computation: 1e-301 squares down to 0 and 1e300
  // squares up to infinity, and both end in the zero-vector refusal. The word cases cover
  // trimming, lower case, a missing sign and a doubled one.
  const Case cases[] = {
      {std::string(" -z "), Vector3{0, 0, -1}, ""},
      {std::string("x"), Vector3{1, 0, 0}, ""},
      {std::string("+Y"), Vector3{0, 1, 0}, ""},
      {std::string(""), std::nullopt, "unknown direction '' (use \"+Z\", \"-X\", ... or [x, y, z])"},
      {std::string("+-Z"), std::nullopt, "unknown direction '+-Z' (use \"+Z\", \"-X\", ... or [x, y, z])"},
      {std::array<double, 3>{0, 0, 2}, Vector3{0, 0, 1}, ""},
      {std::array<double, 3>{0, 0, 0}, std::nullopt, "direction must not be the zero vector"},
      {std::array<double, 3>{1e-301, 0, 0}, std::nullopt, "direction must not be the zero vector"},
      {std::array<double, 3>{1e300, 1e300, 0}, std::nullopt, "direction must not be the zero vector"},
      {std::array<double, 3>{nan, 0, 1}, std::nullopt, "direction components must be finite numbers"},
  };
  for (const Case& c : cases) {
    const auto r = parse_direction(c.spec);
    if (c.unit) {
      ASSERT_TRUE(r);
      // Compared exactly, without a tolerance: the axis words give literal components, and {0, 0,
      // 2} scales by 0.5 without rounding.
      EXPECT_EQ(*r, *c.unit);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace vantorel::core::check
