/*
 * Compares the summary text with results written as JSON literals, many of them deliberately
 * incomplete or wrongly typed, since a bad member has to turn into a fallback and not an error.
 * The number and point formats are tested alone first, then a full result as one exact text, then
 * the rules that choose between forms. Degree signs and other non-ASCII characters are compared as
 * bytes, so source and expectations must share one encoding.
 */
#include "apps/mcp/tools/quality/surface_summary.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Both endings repeat the wording of surface_summary_text in full, so a change there has to be
// made here as well.
constexpr std::string_view kMeetsSpec =
    "Next: every checked edge meets the spec. Show the user a zebra render (set_display_mode zebra, then "
    "render_views): continuity numbers do not prove a class A highlight flow.\n";
constexpr std::string_view kLookAtDefects =
    "Next: look at the defects (set_display_mode zebra or curvature, render_views, set_selection with the bodyId + "
    "edge/face ids), explain them to the user, propose fixes as apply_operations batches and ask before changing the "
    "design, then run analyze_surfaces again.\n";

std::string summary_of(std::string_view compact) { return surface_summary_text(json::parse(compact).value()); }

TEST(FormatQuantity, FourSignificantDigitsScientificOutsideTheFixedRange) {
  // The rows sit on both sides of the limits: 0.0001 is fixed and 0.00009999 scientific, 999999
  // fixed and 1000000 scientific. 1234.5 is an exact tie and goes to the even 1234. 999.96 rounds
  // up into a new digit, "1000.0", and then loses its decimals.
  const std::pair<double, std::string_view> rows[] = {
      {0.0, "0"},          {-0.0, "0"},       {0.0001, "0.0001"},   {0.00009999, "9.999e-5"}, {0.00005, "5.000e-5"},
      {999999, "999999"},  {1000000, "1.000e6"}, {1234567, "1.235e6"}, {-0.5, "-0.5"},        {100, "100"},
      {0.1, "0.1"},        {0.012345, "0.01235"}, {2.5, "2.5"},      {3.0, "3"},              {12.3456, "12.35"},
      {1234.4, "1234"},    {1234.5, "1234"},  {123456.7, "123457"}, {999.96, "1000"},
  };
  for (const auto& [x, text] : rows) EXPECT_EQ(format_quantity(x), text) << x;
}

TEST(FormatPoint, ThreeCoordinatesOrAQuestionMark) {
  // A coordinate that is no number becomes 0, but a wrong element count discards the whole point.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"[1, 2.5, -3]", "[1, 2.5, -3]"}, {"[1, \"x\", 0.00001]", "[1, 0, 1.000e-5]"}, {"[1, 2]", "?"}, {"{}", "?"}};
  for (const auto& [point, text] : rows) {
    const json::Value v = json::parse(point).value();
    EXPECT_EQ(format_point(&v), text) << point;
  }
  EXPECT_EQ(format_point(nullptr), "?");
}

// One result covers most of the fallbacks. The revision 7.0 is a float and vanishes, the null spec
// prints zeros, and the bare 5 among the edges still gets a line. {"rule": 0} keeps the message
// form because only the presence of the member counts. The failing count is 0, so the advice to
// look at the defects comes from the error group's count of 2 alone.
TEST(SurfaceSummaryText, DesktopGroupsExamplesFacesAndTheReportLine) {
  EXPECT_EQ(summary_of(R"j({"modelId": "m2", "revision": 7.0, "elapsedMs": 1500.25, "spec": null,
      "summary": {"edgesChecked": 12, "faces": 6, "issues": 3, "failing": 0, "byContinuity": {"g2": 10, "g0": 2}},
      "failingEdges": [{"bodyId": "b0", "edgeId": 2, "faceA": 3, "faceB": 9, "seam": true, "maxCurveOffsetMm": 0.002,
                        "spec": 1}, 5],
      "failingEdgesNotListed": "4 more failing edges not listed; raise max_listed or use report_path",
      "notableFaces": [{"faceId": 1, "internalContinuity": "G2"}, {"bodyId": "b1", "faceId": 2, "internalContinuity": "none",
                        "internalCurvatureJump": 0.5, "knotJumps": []}, {"faceId": 3, "internalContinuity": "g0"}],
      "issueGroups": [{"rule": "gap", "severity": "error", "message": "2 × edges whose faces do not meet (gap)", "count": 2},
                      {"rule": 0}],
      "issues": [{"severity": "error", "message": "gap", "edgeId": 2, "faceId": 1}, {"severity": "info", "faceId": 4},
                 {"severity": "warning", "message": "m", "bodyId": "b1", "edgeId": -1}, {"message": "bare"}],
      "issuesNotListed": "1 more issues not listed",
      "reportPath": "/home/u/r.json"})j"),
            "Surface analysis of m2: 12 edges checked, 6 faces, 3 issues, 1500 ms.\n"
            "Spec: required none (gaps and near-miss tangent joins only); gap 0 mm, tangent 0°, curvature 0% (floor 0 "
            "1/mm), sliver width 0 mm, ripple tol 0 1/mm, near-miss 0°.\n"
            "Continuity achieved: G2 10, G1 0, G0 2, none 0. Failing the spec: 0.\n"
            "Failing edges, worst first:\n"
            "- b0 edge 2 (faces 3|9, seam): achieved none, gap 0 mm, normal angle 0°, curvature difference 0 1/mm (0%), "
            "worst at ?, the edge curve lies 0.002 mm off its face (tolerant edge in the source geometry)\n"
            "- ? edge 0 (faces -1|-1): achieved none, gap 0 mm, normal angle 0°, curvature difference 0 1/mm (0%), worst "
            "at ?\n"
            "(4 more failing edges not listed; raise max_listed or use report_path)\n"
            "Faces that are not smooth inside (internal knot lines):\n"
            "- b1 face 2: only G1 inside, normals differ up to 0° and curvature jumps 50% across its own knot lines\n"
            "Issue groups:\n"
            "- error: 2 × edges whose faces do not meet (gap)\n"
            "- ?: ?\n"
            "One example per group:\n"
            "- error [? edge 2]: gap\n"
            "- info [? face 4]: \n"
            "- warning [b1]: m\n"
            "- ?: bare\n"
            "(1 more issues not listed)\n"
            "Full report written to /home/u/r.json.\n" +
                std::string(kLookAtDefects));
}

TEST(SurfaceSummaryText, LocalGroupsAndTheNextStepCount) {
  struct Row {
    std::string_view compact;
    std::string_view tail;
  };
  // Each tail is what stands between the fixed head and the advice. In the second row the empty
  // groups suppress both the issue and the note. In the third the first group has no rule, so both
  // are printed by kind, the second as "? 0".
  const Row rows[] = {
      {"{}", ""},
      {R"({"issueGroups": [], "issues": [{"severity": "error"}], "issuesNotListed": "x"})", ""},
      {R"({"issueGroups": [{"kind": "gap", "count": 2, "errors": 0, "warnings": 1, "infos": 1}, {"rule": "r"}],
           "issues": [{"severity": "warning", "message": "w"}]})",
       "Issues by kind: gap 2 (0 error, 1 warning, 1 info); ? 0 (0 error, 0 warning, 0 info).\n- warning: w\n"},
  };
  // No Spec line belongs here because none of the rows has a spec member.
  const std::string head = "Surface analysis of ?: 0 edges checked, 0 faces, 0 issues, 0 ms.\n"
                           "Continuity achieved: G2 0, G1 0, G0 0, none 0. Failing the spec: 0.\n";
  // The whole text is compared, so an unexpected extra line fails as surely as a missing one.
  for (const Row& r : rows) EXPECT_EQ(summary_of(r.compact), head + std::string(r.tail) + std::string(kMeetsSpec));

  // The flag says whether defects are expected. A warning group of 2 is none until it also carries
  // errors. The last row adds 1 to the largest 64-bit count: a sum that wrapped to 0 would
  // announce that every edge meets the spec.
  const std::pair<std::string_view, bool> next_rows[] = {
      {R"({"issueGroups": [{"rule": "gap", "severity": "error", "count": 2}]})", true},
      {R"({"issueGroups": [{"rule": "gap", "severity": "warning", "count": 2}]})", false},
      {R"({"issueGroups": [{"rule": "gap", "severity": "warning", "count": 2, "errors": 1}]})", true},
      {R"({"summary": {"failing": 1}})", true},
      {R"({"summary": {"failing": 18446744073709551615}, "issueGroups": [{"kind": "k", "errors": 1}]})", true},
  };
  for (const auto& [compact, defects] : next_rows) {
    EXPECT_TRUE(summary_of(compact).ends_with(defects ? kLookAtDefects : kMeetsSpec)) << compact;
  }
}

TEST(SurfaceSummaryText, SpecLineAndGapToleranceOfTheCurveOffset) {
  EXPECT_NE(summary_of(R"({"spec": {"required": "G2", "g2CurvatureRel": 0.05}})")
                .find("Spec: required G2; gap 0 mm, tangent 0°, curvature 5% (floor"),
            std::string::npos);
  // The remark needs an offset strictly above the tolerance. The last two rows have no spec and
  // are held against the default of 0.001, where 0.002 is remarked on and 0.001 itself is not.
  const std::pair<std::string_view, bool> rows[] = {
      {R"({"spec": {"g0GapMm": 0.01}, "failingEdges": [{"maxCurveOffsetMm": 0.01}]})", false},
      {R"({"spec": {"g0GapMm": 0.01}, "failingEdges": [{"maxCurveOffsetMm": 0.011}]})", true},
      {R"({"failingEdges": [{"maxCurveOffsetMm": 0.002}]})", true},
      {R"({"failingEdges": [{"maxCurveOffsetMm": 0.001}]})", false},
  };
  for (const auto& [compact, remark] : rows) {
    EXPECT_EQ(summary_of(compact).find("off its face") != std::string::npos, remark) << compact;
  }
  // A revision of -1 is treated as missing, so the colon follows the model id directly.
  EXPECT_NE(summary_of(R"({"modelId": "m", "revision": 7})").find("Surface analysis of m (revision 7): "), std::string::npos);
  EXPECT_NE(summary_of(R"({"modelId": "m", "revision": -1})").find("Surface analysis of m: "), std::string::npos);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
