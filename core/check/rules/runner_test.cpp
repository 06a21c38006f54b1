/*
 * Runs the whole rule runner on small boxes and checks the statistics, the bed level and the issue
 * list it returns. The boxes are built by the kernel, tessellated and passed through
 * build_check_model, so the tests follow the path from solid to finding. Tests that count issues
 * start from limits that silence the feature-size rules, so an issue that shows up belongs to the
 * rule under test.
 */
#include "core/check/rules/runner.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/check/design/testing/check_test_support.hpp"

namespace vantorel::core::check {
namespace {

// The volume is only a filler: solid_validity_rule warns about a body with neither a validity
// report nor a volume, and that warning would upset the tests that expect an empty issue list.
CheckModel kernel_model(const kernel::api::ShapeHandle& solid, const std::string& id = "b") {
  CheckBody body;
  body.body_id = id;
  body.volume = 1.0;
  body.mesh = *testing::ops().tessellation(solid, 0.05);
  return build_check_model(body);
}

// At zero the tiny-edge and tiny-face rules cannot fire, since no positive length or area lies
// below zero.
CheckLimits quiet_limits() {
  CheckLimits l;
  l.min_feature = 0;
  return l;
}

TEST(RuleRunnerTest, NoModels) {
  const RuleRunOutput out =
      run_check_rules({}, ProcessKind::kCnc, default_limits(ProcessKind::kCnc), {0, 0, 1}, {}, HeatmapKind::kNone, 1);
  EXPECT_TRUE(out.issues.empty());
  EXPECT_EQ(out.bed_level, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(out.stats.min_wall);
  EXPECT_EQ(out.stats.bodies, 0u);
  EXPECT_EQ(out.stats.size, (std::array<double, 3>{0, 0, 0}));
}

TEST(RuleRunnerTest, WallSamplingFollowsTheWallLimitsAndTheThicknessHeatmap) {
  const std::vector<CheckModel> models = {kernel_model(testing::box({0, 0, 1}, {10, 10, 3}))};
  const RuleRunOutput none = run_check_rules(models, ProcessKind::kCnc, quiet_limits(), {0, 0, 1}, {},
                                             HeatmapKind::kOverhang, 1);
  // The outer list has an entry for the model even when its walls were not sampled; only the inner
  // list is empty.
  EXPECT_TRUE(none.vertex_thickness[0].empty());
  EXPECT_FALSE(none.stats.min_wall);
  EXPECT_EQ(none.bed_level, 1.0);
  const RuleRunOutput heat = run_check_rules(models, ProcessKind::kCnc, quiet_limits(), {0, 0, 1}, {},
                                             HeatmapKind::kThickness, 1);
  EXPECT_EQ(heat.vertex_thickness[0].size(), models[0].points.size());
  EXPECT_TRUE(heat.issues.empty());
  EXPECT_EQ(heat.stats.min_wall, 2.0);
  EXPECT_EQ(heat.stats.bodies, 1u);
  EXPECT_EQ(heat.stats.size, (std::array<double, 3>{10, 10, 2}));
}

TEST(RuleRunnerTest, BuildVolumeFitsTurnedOrNot) {
  struct Case {
    Point3 far;
    std::array<double, 3> volume;
    std::optional<IssueSeverity> severity;
    double value, limit;
    std::string message;
  };
  // The first part fits only with its 300 mm side along the 300 mm axis, which earns a warning;
  // the second fits no way round. The third is too deep as it lies (240 against 210), but swapping
  // x and y gives 240 ≤ 250 and 180 ≤ 210, so it passes without an issue.
  const Case cases[] = {
      {{300, 20, 20}, {250, 250, 300}, IssueSeverity::kWarning, 300, 300,
       "The part (300 × 20 × 20 mm) only fits the typical 3D printing (FDM) build volume (250 × 250 × 300 mm) when "
       "re-oriented"},
      {{300, 20, 20}, {200, 200, 200}, IssueSeverity::kError, 300, 200,
       "The part (300 × 20 × 20 mm) is larger than the typical 3D printing (FDM) build volume (200 × 200 × 200 mm)"},
      {{180, 240, 100}, {250, 210, 210}, std::nullopt, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<CheckModel> models = {kernel_model(testing::box({0, 0, 0}, c.far), "first"),
                                      kernel_model(testing::box({0, 0, 0}, {1, 1, 1}), "second")};
    CheckLimits l = quiet_limits();
    l.build_volume = c.volume;
    const RuleRunOutput out = run_check_rules(models, ProcessKind::kPrintFdm, l, {0, 0, 1}, {}, HeatmapKind::kNone, 1);
    EXPECT_EQ(out.stats.build_extent, (std::array<double, 3>{c.far.x, c.far.y, c.far.z}));
    if (!c.severity) {
      EXPECT_TRUE(out.issues.empty());
      continue;
    }
    ASSERT_EQ(out.issues.size(), 1u);
    const CheckIssue& i = out.issues[0];
    EXPECT_EQ(i.rule, "build_volume");
    EXPECT_EQ(i.severity, *c.severity);
    EXPECT_EQ(i.value, c.value);
    EXPECT_EQ(i.limit, c.limit);
    EXPECT_EQ(i.message, c.message);
    EXPECT_EQ(i.body_id, "first");
    EXPECT_EQ(i.point, (Point3{c.far.x / 2, c.far.y / 2, c.far.z / 2}));
  }
}

TEST(RuleRunnerTest, BuildFrameAcrossTheDirection) {
  const auto [u, w] = build_frame({0, 0, 1});
  EXPECT_EQ(u, (Vector3{1, 0, 0}));
  EXPECT_EQ(w, (Vector3{0, 1, 0}));
  // Here s is x itself, so u has to start from y, and w = x × y = z.
  const auto [ux, wx] = build_frame({1, 0, 0});
  EXPECT_EQ(ux, (Vector3{0, 1, 0}));
  EXPECT_EQ(wx, (Vector3{0, 0, 1}));
}

}  // namespace
}  // namespace vantorel::core::check
