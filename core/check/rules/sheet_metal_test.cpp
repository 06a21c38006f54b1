/*
 * Checks the sheet-metal rules at two levels. The median and gauge tests call the functions
 * directly, with hand-made input, so the expected numbers can be read off it. The bracket and boss
 * tests build solids with the kernel and go through run_check_rules, which puts the wall sampling
 * in the path as well; of_rule then picks the findings of one rule out of the mixed list.
 */
#include "core/check/rules/sheet_metal.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/check/design/testing/check_test_support.hpp"
#include "core/check/rules/runner.hpp"

namespace vantorel::core::check {
namespace {

using testing::box;
using testing::ops;

TEST(SheetMetalTest, WeightedMedian) {
  EXPECT_EQ(weighted_median({{3, 1}, {1, 1}, {2, 1}}), 2.0);
  // The running weight reaches half of 2 at the first pair, so an even split gives the lower value
  // and not the mean of the two.
  EXPECT_EQ(weighted_median({{1, 1}, {2, 1}}), 1.0);
  // The total is 12 and half is 6: the running sum goes 1, 2, 12 and crosses only at 5, although
  // two of the three values are smaller.
  EXPECT_EQ(weighted_median({{5, 10}, {1, 1}, {2, 1}}), 5.0);
  // In total order this reads −∞, 1, NaN, and half of 3 is passed at the second pair.
  EXPECT_EQ(weighted_median({{std::nan(""), 1}, {1, 1}, {-INFINITY, 1}}), 1.0);
}

// A bare model: the box supplies the finding's point, and the one face is there for the sample to
// refer to. face_holes has to match faces in length, as the bend rule indexes it by face.
CheckModel flat(double t) {
  CheckModel m;
  m.body_id = "s";
  m.bbox_min = {0, 0, 0};
  m.bbox_max = {10, 10, t};
  m.faces.resize(1);
  m.face_holes.resize(1);
  return m;
}

TEST(SheetMetalTest, GaugeFindings) {
  struct Case {
    double t;
    std::string message;
    std::optional<std::string> suggestion;
  };
  const Case cases[] = {
      {1.503, "Sheet thickness 1.5 mm (a common gauge)", std::nullopt},
      {2.25, "Sheet thickness 2.25 mm is not a common gauge (nearest 2 mm)",
       "Use 2 mm stock unless your supplier stocks 2.25 mm."},
  };
  for (const Case& c : cases) {
    const CheckModel m = flat(c.t);
    std::vector<CheckIssue> issues;
    // With a single sample the face's median equals t, so the uniformity check stays silent and
    // the gauge note is the only issue.
    WallSample s{0, {1, 1, 0}, c.t, 0, 1.0, c.t, true};
    const auto t = sheet_metal_rules(m, {s}, default_limits(ProcessKind::kSheetMetal), issues);
    ASSERT_EQ(t, c.t);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, c.message);
    EXPECT_EQ(issues[0].suggestion, c.suggestion);
    EXPECT_EQ(issues[0].value, c.t);
    EXPECT_EQ(issues[0].point, (Point3{5, 5, c.t / 2}));
  }
  std::vector<CheckIssue> none;
  WallSample slanted{0, {1, 1, 0}, 2, 0, 1.0, 2, false};
  EXPECT_FALSE(sheet_metal_rules(flat(2), {slanted}, default_limits(ProcessKind::kSheetMetal), none));
  EXPECT_TRUE(none.empty());
}

CheckModel kernel_model(const kernel::api::ShapeHandle& solid) {
  CheckBody body;
  body.body_id = "s";
  body.volume = 1.0;
  body.mesh = *ops().tessellation(solid, 0.05);
  body.measurement = std::make_shared<const kernel::api::BodyMeasurement>(*ops().measurement(solid));
  return build_check_model(body);
}

// The pointers refer into out.issues, so out must outlive the result.
std::vector<const CheckIssue*> of_rule(const RuleRunOutput& out, std::string_view rule) {
  std::vector<const CheckIssue*> found;
  for (const CheckIssue& i : out.issues)
    if (i.rule == rule) found.push_back(&i);
  return found;
}

TEST(SheetMetalTest, BracketWithASharpBend) {
  // The two plates meet in an L, and their inner faces form a concave edge along y at x = 2, z =
  // 2. It is 30 mm long, well above the 2t = 4 mm that an edge must exceed to count as a bend.
  auto bracket = ops().boolean(box({0, 0, 0}, {60, 30, 2}), box({0, 0, 0}, {2, 30, 40}), kernel::api::BooleanKind::Union);
  ASSERT_TRUE(bracket);
  const CheckModel m = kernel_model(*bracket);
  const CheckLimits limits = default_limits(ProcessKind::kSheetMetal);
  const RuleRunOutput out = run_check_rules({m}, ProcessKind::kSheetMetal, limits, {0, 0, 1}, {}, HeatmapKind::kNone, 1);
  EXPECT_EQ(out.stats.sheet_thickness, 2.0);
  const auto thickness = of_rule(out, "sheet_thickness");
  ASSERT_EQ(thickness.size(), 1u);  // the 2 mm rims are too narrow to judge
  EXPECT_EQ(thickness[0]->message, "Sheet thickness 2 mm (a common gauge)");
  const auto bends = of_rule(out, "bend_radius");
  ASSERT_EQ(bends.size(), 1u);
  EXPECT_NEAR(bends[0]->point.x, 2, 1e-6);
  EXPECT_NEAR(bends[0]->point.z, 2, 1e-6);
  EXPECT_NEAR(*bends[0]->limit, 2.0, 1e-6);
  EXPECT_EQ(bends[0]->value, 0.0);
  EXPECT_EQ(bends[0]->message, "Sharp inside bend (edge " + std::to_string(*bends[0]->edge_id) +
                                   ", no radius): sheet metal is bent around a radius");
  // rfind with position 0 works as a starts-with test, so the text after the x coordinate is left
  // open.
  EXPECT_EQ(bends[0]->suggestion->rfind("Round the inside of the bend with r ≥ 2 mm (and the outside with r + t), e.g. "
                                        "{\"op\":\"add_feature\",\"feature\":{\"type\":\"fillet\",\"edges\":{\"near\":[[2, ",
                                        0),
            0u)
      << *bends[0]->suggestion;
  CheckLimits no_bends = limits;
  no_bends.min_bend_radius_ratio.reset();
  // The temporary output lives until the end of the full expression, long enough for empty() on
  // the pointers into it.
  EXPECT_TRUE(of_rule(run_check_rules({m}, ProcessKind::kSheetMetal, no_bends, {0, 0, 1}, {}, HeatmapKind::kNone, 1),
                      "bend_radius")
                  .empty());
}

TEST(SheetMetalTest, ThickBossBreaksTheUniformThickness) {
  // The boss top lies at z = 8 above an underside at z = 0, so the wall there measures 8 mm
  // against a 2 mm sheet; the finding's size is then 4 × 8 = 32.
  auto bossed = ops().boolean(box({0, 0, 0}, {60, 30, 2}), box({20, 10, 2}, {40, 20, 8}), kernel::api::BooleanKind::Union);
  ASSERT_TRUE(bossed);
  const RuleRunOutput out = run_check_rules({kernel_model(*bossed)}, ProcessKind::kSheetMetal,
                                            default_limits(ProcessKind::kSheetMetal), {0, 0, 1}, {}, HeatmapKind::kNone, 1);
  const auto thickness = of_rule(out, "sheet_thickness");
  ASSERT_GE(thickness.size(), 2u);
  bool boss_top = false;
  // Entry 0 is the gauge note, which is pushed before the uniformity warnings.
  for (std::size_t k = 1; k < thickness.size(); ++k) {
    EXPECT_EQ(thickness[k]->severity, IssueSeverity::kWarning);
    EXPECT_EQ(thickness[k]->limit, 2.0);
    if (std::abs(*thickness[k]->value - 8.0) < 1e-6) {
      boss_top = true;
      EXPECT_EQ(thickness[k]->message,
                "Thickness here is 8 mm but the sheet is 2 mm: sheet-metal parts must have one uniform thickness");
      EXPECT_EQ(thickness[k]->size, 32.0);
    }
  }
  EXPECT_TRUE(boss_top);
}

}  // namespace
}  // namespace vantorel::core::check
