/*
 * Drives the tool through the harness with scripted replies and compares the recorded requests and
 * the answer texts with exact expectations. The tests go from the arguments to the edited answer
 * and end with control failures. Value errors are expected as error texts and shape errors as
 * refusals, both without a request being sent.
 */
#include "apps/mcp/tools/quality/check_design.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// Sentences of the answer, written out again here because the tool's own texts are local to its
// source file; a change of wording has to be made in both places.
constexpr std::string_view kNoErrors = "No errors or warnings for this process. Mention any infos to the user as advice.";
constexpr std::string_view kUnits = "mm, mm², degrees; ratios are multiples of the hole diameter / pocket width";

// Ids count from 1, so the last issue kept under a limit of 40 is i40. For n = 2 the result is
// [{"id": "i1"},{"id": "i2"}], and for 0 it is [].
std::string issues_json(int n) {
  std::string out = "[";
  for (int i = 1; i <= n; ++i) out += std::string(i > 1 ? "," : "") + R"({"id": "i)" + std::to_string(i) + R"("})";
  return out + "]";
}

TEST(CheckDesign, ArgumentValuesShapeTheRequestOrAreRefusedBeforeIt) {
  struct Row {
    std::string_view arguments;
    std::string_view request;  // empty: nothing is sent
    std::string_view refusal;  // the bad_request sentence
  };
  // The accepted rows show what is passed on unjudged: the direction "up", an empty params object
  // and a null inside params. A blank body id and a null direction count as absent. Two of the
  // refused rows also carry max_issues 0, which fixes the order of the checks: the model id and
  // the direction are reported before it.
  const Row rows[] = {
      {R"({"model_id": "  m1  "})", R"(check_design {"modelId":"m1","process":"general"})", ""},
      {R"({"modelId": "m1", "process": {"print_sla": null}, "params": {}, "body_id": " b0 ", "build_direction": "up"})",
       R"(check_design {"bodyId":"b0","buildDirection":"up","modelId":"m1","params":{},"process":"print_sla"})", ""},
      {R"({"model_id": "m1", "process": "cnc", "body_id": "   ", "build_direction": null})",
       R"(check_design {"modelId":"m1","process":"cnc"})", ""},
      {R"({"model_id": "m1", "buildDirection": [0, 0, 1], "params": {"minWall": null, "setups": ["+Z"]}})",
       R"(check_design {"buildDirection":[0,0,1],"modelId":"m1","params":{"minWall":null,"setups":["+Z"]},"process":"general"})",
       ""},
      {R"({"model_id": "   ", "max_issues": 0})", "", "model_id is required (from vantorel_status or list_models)"},
      {R"({"model_id": "m1", "build_direction": [0, 0], "max_issues": 0})", "",
       "build_direction must be \"+Z\", \"-Z\", \"+X\", ... or [x, y, z]"},
      {R"({"model_id": "m1", "build_direction": [0, "0", 1]})", "", "build_direction must be \"+Z\", \"-Z\", \"+X\", ... or [x, y, z]"},
      {R"({"model_id": "m1", "build_direction": {}})", "", "build_direction must be \"+Z\", \"-Z\", \"+X\", ... or [x, y, z]"},
      {R"({"model_id": "m1", "max_issues": 0})", "", "max_issues must be at least 1"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    // Scripted for the refused rows as well, so an empty request record there is the tool's own
    // doing.
    h.script({{"check_design", result("{}")}});
    const auto a = h.call(&check_design_tool, r.arguments);
    if (r.refusal.empty()) {
      EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)}) << r.arguments;
      EXPECT_FALSE(a.is_error) << r.arguments;
    } else {
      EXPECT_TRUE(a.requests.empty()) << r.arguments;
      EXPECT_TRUE(a.is_error);
      EXPECT_EQ(a.text, "Invalid arguments [bad_request]: " + std::string(r.refusal));
    }
  }
}

TEST(CheckDesign, ShapesThatDoNotFitAreProtocolErrors) {
  // Unknown top-level keys do not cause an error: "heatmap" and "Model_Id" are passed over, and
  // the complaint is about the missing model_id. A null model_id is present but of the wrong type,
  // so its reason differs. Process words match by case, hence "CNC" is unknown. In the last row
  // body_id is reported although process stands before it.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"{}", "missing field `model_id`"},
      {R"({"heatmap": "thickness", "Model_Id": "m1"})", "missing field `model_id`"},
      {R"({"model_id": "a", "modelId": "b"})", "duplicate field `model_id`"},
      {R"({"model_id": null})", "invalid type: null, expected a string"},
      {R"({"model_id": "m1", "process": "CNC"})",
       "unknown variant `CNC`, expected one of `cnc`, `print_fdm`, `print_sla`, `injection`, `sheet_metal`, `general`"},
      {R"({"model_id": "m1", "process": {}})", "invalid value: map, expected map with a single key"},
      {R"({"model_id": "m1", "process": {"cnc": true}})", "invalid type: boolean `true`, expected unit"},
      {R"({"model_id": "m1", "process": 3})", "invalid type: integer `3`, expected string or map"},
      {R"({"model_id": "m1", "max_issues": -5})", "invalid value: integer `-5`, expected usize"},
      {R"({"model_id": "m1", "max_issues": "40"})", "invalid type: string \"40\", expected usize"},
      {R"({"model_id": "m1", "max_issues": 40.0})", "invalid type: floating point `40.0`, expected usize"},
      {R"({"model_id": "m1", "params": [1, 2]})", "params: invalid type: sequence, expected a map"},
      {R"({"process": 7, "body_id": 3, "model_id": "m"})", "invalid type: integer `3`, expected a string"},
  };
  for (const auto& [arguments, reason] : rows) {
    ToolHarness h;
    const auto a = h.call(&check_design_tool, arguments);
    // Ends the test when no refusal came, because it is dereferenced on the next line.
    ASSERT_TRUE(a.refusal) << arguments;
    EXPECT_EQ(*a.refusal, "failed to deserialize parameters: " + std::string(reason));
    EXPECT_TRUE(a.requests.empty());
  }
}

TEST(CheckDesign, AnswerDropsHeatmapAndRunTimeCutsIssuesAndAddsNextAndUnits) {
  struct Row {
    std::string reply;
    std::string_view arguments;
    std::string text;
  };
  // Belongs to the first row, whose summary counts 2 errors and 1 warning.
  const std::string next21 =
      "2 error(s), 1 warning(s). Explain them to the user (value vs limit, where), propose fixes as apply_operations "
      "batches (change the responsible parameter/feature; use location.point in near selectors), ask before changing "
      "the design, then run check_design again.";
  // In the first row 1.23456789 becomes 1.2346, and -0.00001 rounds to 0.0 without a minus sign;
  // 12 stays an integer. The limit of 1 drops one of two issues and adds the note, while "ms" and
  // "heatmap" are gone. The last reply is an array, so it is rounded but gets neither "next" nor
  // "units".
  const Row rows[] = {
      {R"({"modelId": "m1", "summary": {"errors": 2, "warnings": 1, "infos": 0}, "ms": 12.5,
           "heatmap": {"kind": "thickness"}, "stats": {"minWall": 1.23456789, "tiny": -0.00001, "bodies": 12, "big": 1e16},
           "issues": )" + issues_json(2) + "}",
       R"({"model_id": "m1", "max_issues": 1})",
       "{\n  \"modelId\": \"m1\",\n  \"units\": \"" + std::string(kUnits) +
           "\",\n  \"issues\": [\n    {\n      \"id\": \"i1\"\n    }\n  ],\n"
           "  \"issuesNotListed\": \"1 more issues (lower severity) not listed; pass max_issues to see more\",\n"
           "  \"next\": \"" + next21 + "\",\n"
           "  \"stats\": {\n    \"big\": 1e+16,\n    \"minWall\": 1.2346,\n    \"tiny\": 0.0,\n    \"bodies\": 12\n  },\n"
           "  \"summary\": {\n    \"errors\": 2,\n    \"warnings\": 1,\n    \"infos\": 0\n  }\n}"},
      // A count written 3.0 is no count.
      {R"({"summary": {"errors": 3.0, "warnings": 0}})", R"({"model_id": "m1"})",
       "{\n  \"units\": \"" + std::string(kUnits) + "\",\n  \"next\": \"" + std::string(kNoErrors) +
           "\",\n  \"summary\": {\n    \"errors\": 3.0,\n    \"warnings\": 0\n  }\n}"},
      {"[2.000049, 12]", R"({"model_id": "m1"})", "[2.0, 12]"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"check_design", result(r.reply)}});
    const auto a = h.call(&check_design_tool, r.arguments);
    EXPECT_FALSE(a.is_error);
    // The whole text is compared, so the order of the keys and the indentation are fixed as well.
    EXPECT_EQ(a.text, r.text);
  }
}

TEST(CheckDesign, IssuesAreCutAtTheDefaultOnlyPastForty) {
  // 40 issues fit the default exactly and bring no note, 41 is the first count to be cut, and 45
  // checks that the note says 5.
  for (const auto& [count, cut] : {std::pair{40, false}, std::pair{41, true}, std::pair{45, true}}) {
    ToolHarness h;
    h.script({{"check_design", result(R"({"issues": )" + issues_json(count) + "}")}});
    const std::string text = h.call(&check_design_tool, R"({"model_id": "m1"})").text;
    EXPECT_NE(text.find("\"id\": \"i40\""), std::string::npos);
    EXPECT_EQ(text.find("\"id\": \"i41\""), std::string::npos);
    // For 40 issues this looks for "0 more issues", which must be absent.
    EXPECT_EQ(text.find(std::to_string(count - 40) + " more issues (lower severity)") != std::string::npos, cut) << count;
  }
}

// An error from the desktop keeps its code and message in the answer, and a missing reply becomes
// a timeout error.
TEST(CheckDesign, ControlFailuresAreAnsweredAsTheyCome) {
  ToolHarness h;
  h.script({{"check_design", remote_error(R"({"code": "not_found", "message": "no model m9"})")}});
  const auto a = h.call(&check_design_tool, R"({"model_id": "m9"})");
  EXPECT_TRUE(a.is_error);
  EXPECT_TRUE(a.text.starts_with("Vantorel error [not_found]: no model m9")) << a.text;

  // Built with 50 ms so the silence ends soon; the expected text still names 60 s, which is
  // independent of that setting.
  ToolHarness quiet(std::chrono::milliseconds(50));
  quiet.script({{"check_design", silence()}});
  const auto t = quiet.call(&check_design_tool, R"({"model_id": "m1"})");
  EXPECT_TRUE(t.is_error);
  EXPECT_TRUE(t.text.starts_with("Error [timeout]: Vantorel did not answer `check_design` within 60 s")) << t.text;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
