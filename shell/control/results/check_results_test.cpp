/*
 * Checks the full text of a design-check report and then the parts that only some reports have.
 * Both tests start from small_report, which sets a few fields and leaves the others at their
 * defaults. The first compares the whole printed object; the second adds a heatmap, a revision and
 * omitted counts, then looks up those members alone, so the large expected string is not repeated.
 */
#include "shell/control/results/check_results.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace check = core::check;
namespace json = base::json;

// Severity, build direction and the hole's axis, center and depth are not set here, so the
// expected text also pins their defaults, such as "warning" and [0.0,0.0,1.0].
check::CheckReport small_report() {
  check::CheckReport r;
  r.model_id = "m1";
  r.process = check::ProcessKind::kCnc;
  r.limits.min_wall = 1.0;
  // The order is errors, warnings, infos: the middle 1 prints as "warnings":1 and matches the
  // single issue below.
  r.summary = {0, 1, 0};
  check::CheckIssue issue;
  issue.id = "i1";
  issue.body_id = "e1";
  issue.rule = "wall";
  issue.message = "thin";
  issue.point = {1.0, 2.0, 3.0};
  r.issues = {issue};
  check::IssueGroup group;
  group.rule = "wall";
  group.count = 1;
  group.message = "thin";
  group.body_ids = {"e1"};
  group.issue_ids = {"i1"};
  r.groups = {group};
  r.checks.performed = {check::PerformedCheck{"wall", "walls", 1}};
  r.checks.not_performed = {check::SkippedCheck{"draft", "no pull"}};
  check::CheckHole hole;
  hole.body_id = "e1";
  hole.identity = "diameter";
  hole.diameter = 6.0;
  r.holes = {hole};
  r.stats.bodies = 1;
  r.ms = 1.5;
  return r;
}

TEST(CheckReportResult, WritesUnsetLimitsAsNullAndLeavesOutEmptyOmittedAndAbsentHeatmap) {
  // The process label is spliced in from process_label, so rewording it does not break this test.
  // Of the limits left unset, most print as null, but minFeature has a default of 0.1 and the two
  // flags print false.
  const std::string expected =
      R"({"buildDirection":[0.0,0.0,1.0],"checks":{"notPerformed":[{"reason":"no pull","rule":"draft"}],)"
      R"("performed":[{"findings":1,"rule":"wall","what":"walls"}]},"exact":false,)"
      R"("groups":[{"bodyIds":["e1"],"count":1,"issueIds":["i1"],"message":"thin","rule":"wall","severity":"warning"}],)"
      R"("holes":[{"axis":[0.0,0.0,0.0],"bodyId":"e1","center":[0.0,0.0,0.0],"depth":0.0,"diameter":6.0,)"
      R"("faceIds":[],"identity":"diameter","through":false}],)"
      R"("issues":[{"id":"i1","location":{"bodyId":"e1","point":[1.0,2.0,3.0]},"message":"thin","rule":"wall",)"
      R"("severity":"warning"}],)"
      R"("limits":{"buildVolume":null,"maxBridge":null,"maxHoleDepthRatio":null,"maxPocketDepthRatio":null,)"
      R"("maxWall":null,"minBendRadiusRatio":null,"minDraft":null,"minEdgeDistanceRatio":null,"minFeature":0.1,)"
      R"("minHoleDiameter":null,"minHoleSpacingRatio":null,"minWall":1.0,"overhangAngle":null,)"
      R"("sheetTolerance":null,"standardHoles":false,"toolRadius":null,"undercuts":false},)"
      R"("modelId":"m1","ms":1.5,"notes":[],"process":"cnc","processLabel":")" +
      std::string(check::process_label(check::ProcessKind::kCnc)) +
      R"(","stats":{"bodies":1,"buildExtent":[0.0,0.0,0.0],"size":[0.0,0.0,0.0]},)"
      R"("summary":{"errors":0,"infos":0,"warnings":1}})";
  // The qualified name keeps argument-dependent lookup from adding functions of core::check, the
  // namespace of the argument's type.
  EXPECT_EQ(json::to_text(control::check_report_json(small_report())), expected);
}

TEST(CheckReportResult, WidensHeatmapValuesAndCountsOmittedFindings) {
  check::CheckReport r = small_report();
  r.revision = 4;
  r.omitted = {{"wall", 3}};
  check::Heatmap heatmap;
  heatmap.kind = check::HeatmapKind::kOverhang;
  heatmap.unit = "deg";
  heatmap.max = 45.0;
  // Three cases in one row: 0.1f widened to double prints as 0.10000000149011612, the nearest
  // float to 0.1, while the missing value and the infinite one both become null. Positions are
  // kept, so the row still has three entries.
  heatmap.bodies = {check::HeatmapBody{
      "e1", "/mesh/e1", {0.1f, std::nullopt, std::numeric_limits<float>::infinity()}}};
  r.heatmap = heatmap;
  const json::Value v = control::check_report_json(r);
  EXPECT_EQ(json::to_text(*v.find("heatmap")),
            R"({"bodies":[{"bodyId":"e1","meshPath":"/mesh/e1","values":[0.10000000149011612,null,null]}],)"
            R"("kind":"overhang","max":45.0,"min":0.0,"unit":"deg"})");
  EXPECT_EQ(json::to_text(*v.find("omitted")), R"({"wall":3})");
  EXPECT_EQ(v.find("revision")->as_number().u64(), 4u);
}

}  // namespace
}  // namespace vantorel::shell::control
