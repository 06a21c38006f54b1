/*
 * Tests the solver's report at two levels: the summary as a plain function over literal replies,
 * and the whole tool against a scripted desktop. The tool test also looks at the recorded
 * requests, because a sketch that is refused locally must not reach the desktop. A last test
 * covers the helper that picks the strings out of an array.
 */
#include "apps/mcp/tools/modeling/solve_sketch.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::result;
using testing::ToolHarness;

TEST(SolveSketch, SummaryPutsTheReportIntoWords) {
  struct Case {
    std::string_view reply;
    std::string_view summary;
  };
  // Besides the normal states, the rows feed in damaged replies: a dof of -1 and 2.5 regions count
  // as 0, "yes" is not taken as solved, the 7 among the ids is dropped, and an array in place of
  // the object falls through to the unsolvable wording.
  const Case cases[] = {
      {R"({"status": "fully_constrained", "regions": 1})", "Fully constrained; 1 closed region(s)"},
      {R"({"status": "under_constrained", "dof": 2, "underConstrained": ["l1", "p2"]})",
       "Under-constrained: 2 degree(s) of freedom left (can move: l1, p2); 0 closed region(s)"},
      {R"({"status": "under_constrained", "dof": -1})",
       "Under-constrained: 0 degree(s) of freedom left (can move: ); 0 closed region(s)"},
      {R"({"status": "over_constrained", "solved": true, "redundant": ["c3"], "regions": 2.5})",
       "Over-constrained: redundant c3; 0 closed region(s)"},
      {R"({"status": "over_constrained", "solved": "yes", "conflicting": ["c1", 7, "c2"]})",
       "NOT solvable: conflicting c1, c2; 0 closed region(s)"},
      {R"({"status": "failed", "openSegments": [], "profileError": null})",
       "NOT solvable: the constraints cannot be satisfied; 0 closed region(s)"},
      {R"({"status": 3, "openSegments": [1, 2], "profileError": "self-intersecting"})",
       "NOT solvable: the constraints cannot be satisfied; 0 closed region(s); open (not closed) segments: ; profile "
       "error: self-intersecting"},
      {R"({"status": "fully_constrained", "openSegments": ["l4"]})",
       "Fully constrained; 0 closed region(s); open (not closed) segments: l4"},
      {"[]", "NOT solvable: the constraints cannot be satisfied; 0 closed region(s)"},
  };
  for (const Case& c : cases) EXPECT_EQ(solve_summary(base::json::parse(c.reply).value()), c.summary) << c.reply;
  // Lines that close with the outline but lie inside it are named as left out of the region.
  const char* inner =
      R"({"status": "fully_constrained", "regions": 1, "innerSegments": ["r2", "r3"]})";
  EXPECT_EQ(
      solve_summary(base::json::parse(inner).value()),
      "Fully constrained; 1 closed region(s); inside an outline, not used as a region: r2, r3");
}

TEST(SolveSketch, SendsTheSketchObjectAndPassesTheReplyOnUnrounded) {
  ToolHarness h;
  // The scripted reply has a `summary` of its own to show which one wins when the answer is
  // merged.
  h.script({{"solve_sketch", result(R"({"status": "fully_constrained", "regions": 1, "message": "ok",
      "sketch": {"entities": [{"x": 0.123456789}]}, "summary": "theirs"})")}});
  const auto a = h.call(&solve_sketch_tool, R"({"model_id": "m1", "sketch": " {\"type\": \"sketch\"}"})");
  // The sketch came as a string with a leading space but leaves as a JSON object, and `model_id`
  // is sent as `modelId`.
  EXPECT_EQ(a.requests, std::vector<std::string>{R"(solve_sketch {"modelId":"m1","sketch":{"type":"sketch"}})"});
  // The coordinate keeps all nine decimals, and the reply's own summary stands in place of the
  // computed one.
  EXPECT_EQ(a.text,
            "{\n  \"status\": \"fully_constrained\",\n  \"message\": \"ok\",\n  \"regions\": 1,\n  \"sketch\": {\n"
            "    \"entities\": [\n      {\n        \"x\": 0.123456789\n      }\n    ]\n  },\n  \"summary\": \"theirs\"\n}");
  // In turn: a string whose text is no JSON, broken JSON in a string, a null and an array. All end
  // at the same object check.
  for (std::string_view sketch : {R"("s1")", R"("{broken")", "null", "[1]"}) {
    // A new harness for each value, since `h` has already sent a request and the list must be
    // empty here.
    ToolHarness refusing;
    const auto r = refusing.call(&solve_sketch_tool, R"({"model_id": "m1", "sketch": )" + std::string(sketch) + "}");
    EXPECT_TRUE(r.requests.empty()) << sketch;
    EXPECT_TRUE(r.text.starts_with("Invalid arguments [bad_request]: `sketch` must be a sketch feature object, e.g. "))
        << r.text;
  }
  // Giving the model id under both spellings is refused, even with a sketch that would pass the
  // object check.
  EXPECT_NE(h.call(&solve_sketch_tool, R"({"model_id": "m1", "modelId": "m1", "sketch": {}})").refusal->find("`model_id`"),
            std::string::npos);
}

TEST(JsonStringItems, KeepsOnlyStrings) {
  // The parsed value needs a name of its own because the views returned below point into it.
  const auto items = base::json::parse(R"(["a", 1, null, "b", {}])").value();
  EXPECT_EQ(json_string_items(items.as_array()), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(json_string_items({}).empty());
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
