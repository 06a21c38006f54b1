/*
 * Runs the complete rule runner on small solids made of boxes and checks the findings of the
 * process rules, the statistics and the heatmaps. Each solid is cut or joined by the geometry
 * kernel, meshed, measured and turned into a CheckModel, and then passed to the runner with Z as
 * build direction. The tests begin with the default limits of a process and clear or change a few
 * of them, so that the rule in question decides the result. Dimensions are picked so that the
 * expected numbers can be worked out by hand.
 */
#include "core/check/rules/process_rules.hpp"

#include <gtest/gtest.h>

#include "core/check/design/testing/check_test_support.hpp"
#include "core/check/rules/runner.hpp"

namespace vantorel::core::check {
namespace {

using kernel::api::BooleanKind;
using testing::box;
using testing::ops;

// A failed operation is recorded with the kernel's message, which is streamed only in that case.
kernel::api::ShapeHandle combine(const kernel::api::ShapeHandle& a, const kernel::api::ShapeHandle& b,
                                 BooleanKind kind) {
  auto r = ops().boolean(a, b, kind);
  EXPECT_TRUE(r) << r.error().message;
  return std::move(r).value();
}

// Volume and mesh path are fixed values, not taken from the solid; the heatmap test expects this
// path back.
CheckModel model_of(const kernel::api::ShapeHandle& solid) {
  CheckBody body;
  body.body_id = "b";
  body.volume = 1.0;
  body.mesh_path = "mesh/m/r1/b";
  body.mesh = *ops().tessellation(solid, 0.05);
  body.measurement = std::make_shared<const kernel::api::BodyMeasurement>(*ops().measurement(solid));
  return build_check_model(body);
}

// The pointers refer into `out`, which must outlive them. Tests that read a finding therefore keep
// the output in a variable; a temporary will do where they just ask whether the list is empty.
std::vector<const CheckIssue*> of_rule(const RuleRunOutput& out, std::string_view rule) {
  std::vector<const CheckIssue*> found;
  for (const CheckIssue& i : out.issues)
    if (i.rule == rule) found.push_back(&i);
  return found;
}

// Setups from above and below, so faces that look up or down can both be reached, and one
// processor for the wall sampling.
RuleRunOutput run(const CheckModel& m, ProcessKind p, const CheckLimits& l, HeatmapKind heat = HeatmapKind::kNone) {
  return run_check_rules({m}, p, l, {0, 0, 1}, {{0, 0, 1}, {0, 0, -1}}, heat, 1);
}

// A 10 × 4 slot, 12 deep, in a 30 × 20 × 20 block.
const CheckModel& slot_block() {
  // The cutting box ends at 21, above the block's top at 20, so the slot is cleanly open without
  // two faces in the same plane. The model is built once and shared by several tests.
  static const CheckModel m = model_of(combine(box({0, 0, 0}, {30, 20, 20}), box({10, 8, 8}, {20, 12, 21}), BooleanKind::Cut));
  return m;
}

TEST(PocketRulesTest, SlotDepthAndWidth) {
  CheckLimits l = default_limits(ProcessKind::kCnc);
  l.min_wall.reset();
  // A cutter of 3 mm diameter fits the 4 mm slot, which keeps narrow_pocket out of the depth
  // check.
  l.tool_radius = 1.5;
  EXPECT_TRUE(of_rule(run(slot_block(), ProcessKind::kCnc, l), "deep_pocket").empty());
  // The slot's ratio is 12 / 4 = 3, accepted by the default and too deep for a limit of 2. The
  // suggestion follows from it: 2 × 4 = 8 mm of depth or 12 / 2 = 6 mm of width.
  l.max_pocket_depth_ratio = 2.0;
  const RuleRunOutput deep = run(slot_block(), ProcessKind::kCnc, l);
  const auto found = of_rule(deep, "deep_pocket");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(*found[0]->value, 3.0, 1e-6);
  EXPECT_EQ(found[0]->limit, 2.0);
  EXPECT_EQ(found[0]->message, "Pocket is 12 mm deep but only 4 mm wide (3× its width; keep ≤ 2×)");
  EXPECT_EQ(found[0]->suggestion,
            "Make it shallower (≤ 8 mm) or wider (≥ 6 mm); deep narrow pockets need long, slow, chatter-prone tools.");
  // A diameter of 5 mm no longer fits into 4 mm. The narrow finding replaces the deep one,
  // although the ratio limit of 2 is still exceeded.
  l.tool_radius = 2.5;
  const RuleRunOutput narrow = run(slot_block(), ProcessKind::kCnc, l);
  const auto slim = of_rule(narrow, "narrow_pocket");
  ASSERT_EQ(slim.size(), 1u);
  EXPECT_EQ(slim[0]->message, "Pocket/slot is 4 mm wide, narrower than the tool diameter 5 mm");
  EXPECT_TRUE(of_rule(narrow, "deep_pocket").empty());
}

TEST(MachiningCornerTest, VerticalSlotCornersOnly) {
  CheckLimits l = default_limits(ProcessKind::kCnc);
  l.min_wall.reset();
  const RuleRunOutput out = run(slot_block(), ProcessKind::kCnc, l);
  const auto corners = of_rule(out, "sharp_internal_corner");
  ASSERT_EQ(corners.size(), 4u);  // the vertical slot edges, not the floor edges
  for (const CheckIssue* c : corners) {
    EXPECT_EQ(c->severity, IssueSeverity::kError);
    EXPECT_EQ(c->limit, 1.0);
    EXPECT_EQ(c->message, "Sharp inside corner (edge " + std::to_string(*c->edge_id) +
                              ", 12 mm long) along the tool axis: a rotating cutter always leaves a radius here");
  }
  // The slot has flat walls and thus no inward cylinder for the radius rule.
  EXPECT_TRUE(of_rule(out, "internal_corner_radius").empty());
}

TEST(MoldingRulesTest, VerticalWallsLackDraftAndCornersAreSummed) {
  CheckLimits l = default_limits(ProcessKind::kInjection);
  // Clearing min_wall also selects the default corner radius of 0.75 mm expected in the summary
  // below.
  l.min_wall.reset();
  l.max_wall.reset();
  const RuleRunOutput out = run(slot_block(), ProcessKind::kInjection, l);
  const auto draft = of_rule(out, "draft");
  ASSERT_FALSE(draft.empty());
  // The vertical walls run parallel to the pull direction, so their draft is exactly zero.
  EXPECT_EQ(draft[0]->value, 0.0);
  EXPECT_EQ(draft[0]->limit, 1.0);
  EXPECT_EQ(draft[0]->message.find("Wall (face "), 0u);
  EXPECT_NE(draft[0]->message.find(") has 0° draft along the pull direction; molded walls need ≥ 1°"),
            std::string::npos);
  const auto summary = of_rule(out, "sharp_internal_corner");
  ASSERT_EQ(summary.size(), 1u);
  // Molding counts inside corners in any direction, hence eight here against the four that
  // machining reports along the tool axis.
  EXPECT_EQ(summary[0]->value, 8.0);  // four vertical and four floor edges
  EXPECT_EQ(summary[0]->message.rfind("8 sharp inside corners (e.g. edge ", 0), 0u);
  EXPECT_EQ(summary[0]->suggestion,
            "Round inside corners with r ≥ 0.5× the wall (≈ 0.75 mm); outside radius = inside radius + wall.");
}

TEST(UndercutRuleTest, InnerVoidCannotBeReached) {
  const CheckModel m = model_of(combine(box({0, 0, 0}, {30, 30, 20}), box({5, 5, 5}, {25, 25, 15}), BooleanKind::Cut));
  CheckLimits l = default_limits(ProcessKind::kCnc);
  l.min_wall.reset();
  const RuleRunOutput out = run(m, ProcessKind::kCnc, l);
  const auto under = of_rule(out, "undercut");
  // One finding for each of the six faces of the closed cavity.
  ASSERT_EQ(under.size(), 6u);
  EXPECT_EQ(under[0]->value, 100.0);
  EXPECT_NE(under[0]->message.find(" cannot be reached by a tool along the setup directions [0, 0, 1], [0, 0, -1]"),
            std::string::npos);
  // The same cavity in a molded part gives the other wording, which speaks of release along the
  // pull instead of reach by a tool.
  const RuleRunOutput molded = run(m, ProcessKind::kInjection, default_limits(ProcessKind::kInjection));
  const auto molded_under = of_rule(molded, "undercut");
  ASSERT_FALSE(molded_under.empty());
  EXPECT_NE(molded_under[0]->message.find(" is an undercut: it cannot release along the pull direction ±[0, 0, 1]"),
            std::string::npos);
  // The outer faces of the plain block are all reachable.
  EXPECT_TRUE(of_rule(run(slot_block(), ProcessKind::kCnc, l), "undercut").empty());
}

TEST(OverhangRulesTest, TableTopOverhangsOrBridges) {
  // A 30 × 20 plate on a 4 × 4 column. The plate's underside keeps 600 − 16 = 584 mm² beyond the
  // column, all of it facing straight down at 90°.
  const CheckModel table = model_of(combine(box({0, 0, 10}, {30, 20, 12}), box({13, 8, 0}, {17, 12, 10}), BooleanKind::Union));
  CheckLimits l = default_limits(ProcessKind::kPrintFdm);
  l.min_wall.reset();
  const RuleRunOutput out = run(table, ProcessKind::kPrintFdm, l, HeatmapKind::kOverhang);
  const auto over = of_rule(out, "overhang");
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0]->severity, IssueSeverity::kWarning);
  EXPECT_NEAR(*over[0]->value, 90, 1e-9);
  EXPECT_EQ(over[0]->message, "Overhang of 90° from vertical over 584 mm² (limit 45°): needs support material");
  EXPECT_NEAR(*out.stats.overhang_area, 584, 1e-6);
  // The column's foot rests on the plate.
  ASSERT_TRUE(out.heatmap);
  EXPECT_EQ(out.heatmap->unit, "deg");
  EXPECT_EQ(out.heatmap->limit, 45.0);
  EXPECT_EQ(out.heatmap->max, 90.0);
  EXPECT_EQ(out.heatmap->min, 0.0);
  EXPECT_EQ(out.heatmap->bodies[0].mesh_path, "mesh/m/r1/b");
  // The same overhang is a note for SLA and a warning for FDM.
  const RuleRunOutput sla = run(table, ProcessKind::kPrintSla, l);
  EXPECT_EQ(of_rule(sla, "overhang")[0]->severity, IssueSeverity::kInfo);
  // With bridges allowed up to 25 mm the underside is reported as a 20 mm bridge, and its area no
  // longer enters the overhang statistic.
  l.max_bridge = 25.0;
  const RuleRunOutput bridged = run(table, ProcessKind::kPrintFdm, l);
  const auto bridge = of_rule(bridged, "bridge");
  ASSERT_EQ(bridge.size(), 1u);
  EXPECT_EQ(bridge[0]->value, 20.0);
  EXPECT_EQ(bridge[0]->message,
            "Flat overhang spanning 20 mm: prints as a bridge if it is supported at both ends (≤ 25 mm)");
  EXPECT_FALSE(bridged.stats.overhang_area);
}

// A thickness map has one entry per mesh point and takes its limit from min_wall. Without min_wall
// the map is still made but has no limit, and without a requested heatmap there is no map at all.
TEST(HeatmapTest, ThicknessValuesPerPoint) {
  CheckLimits l = default_limits(ProcessKind::kGeneral);
  const CheckModel plate = model_of(box({0, 0, 0}, {20, 20, 1.5}));
  const RuleRunOutput out = run(plate, ProcessKind::kGeneral, l, HeatmapKind::kThickness);
  ASSERT_TRUE(out.heatmap);
  EXPECT_EQ(out.heatmap->unit, "mm");
  EXPECT_EQ(out.heatmap->limit, 0.5);
  EXPECT_EQ(out.heatmap->bodies[0].values.size(), plate.points.size());
  EXPECT_EQ(out.heatmap->min, 1.5);
  l.min_wall.reset();
  EXPECT_FALSE(run(plate, ProcessKind::kGeneral, l, HeatmapKind::kThickness).heatmap->limit);
  EXPECT_FALSE(run(plate, ProcessKind::kGeneral, l).heatmap);
}

}  // namespace
}  // namespace vantorel::core::check
