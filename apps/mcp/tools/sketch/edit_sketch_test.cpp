/*
 * Checks how a sketch and its edits are accepted, which requests result, and how the reply is
 * turned into an answer. The first test follows the forms a sketch can take up to the request or
 * refusal; the second fixes the answer texts for solved, unsolved and non-object replies.
 */
#include "apps/mcp/tools/sketch/edit_sketch.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::result;
using testing::ToolHarness;

// Each entry serves a case: 7 has no id and must be skipped, "e1" has an id but is no sketch, and
// "s1" is the one that can be found.
constexpr std::string_view kDocument =
    R"({"document": {"features": [7, {"id": "e1", "type": "extrude"}, {"id": "s1", "type": "sketch", "entities": []}]}})";
constexpr std::string_view kSketchMessage = "Invalid arguments [bad_request]: `sketch` must be a sketch feature object or a sketch id";

TEST(EditSketch, ResolvesTheSketchThenChecksTheEdits) {
  struct Case {
    std::string_view sketch;
    std::string_view edits;
    std::vector<std::string> requests;
    std::string_view refusal;  // empty: answered
  };
  // The request lists show how far each case gets. "{broken" and 5 are refused without a request,
  // whereas " s1", "e1" and the empty string are refused after the document was fetched. The edits
  // 3 with sketch "s1" also cost that fetch, because the sketch is resolved first.
  const Case cases[] = {
      {R"({"type": "sketch"})", R"([{"edit": "trim"}])",
       {R"(edit_sketch {"edits":[{"edit":"trim"}],"modelId":"m1","sketch":{"type":"sketch"}})"}, ""},
      {R"("s1")", R"({"edit": "offset"})",
       {R"(get_document {"modelId":"m1"})",
        R"(edit_sketch {"edits":{"edit":"offset"},"modelId":"m1","sketch":{"entities":[],"id":"s1","type":"sketch"}})"},
       ""},
      {R"("  {\"type\": \"sketch\"}")", R"("[{\"edit\": \"explode\"}]")",
       {R"(edit_sketch {"edits":[{"edit":"explode"}],"modelId":"m1","sketch":{"type":"sketch"}})"}, ""},
      {R"("{broken")", "[]", {}, kSketchMessage},
      {"5", "[]", {}, kSketchMessage},
      {"null", "[]", {}, kSketchMessage},
      {R"(" s1")", "[]", {R"(get_document {"modelId":"m1"})"},
       "Invalid arguments [bad_request]: the part has no sketch with id ' s1'"},
      {R"("e1")", "[]", {R"(get_document {"modelId":"m1"})"},
       "Invalid arguments [bad_request]: the part has no sketch with id 'e1'"},
      {R"("")", "[]", {R"(get_document {"modelId":"m1"})"},
       "Invalid arguments [bad_request]: the part has no sketch with id ''"},
      {R"({"type": "sketch"})", R"("trim")", {},
       "Invalid arguments [bad_request]: `edits` must be an array of edit objects, e.g. [{\"edit\": \"trim\", "
       "\"entity\": \"l2\", \"at\": [10, 0]}]"},
      {R"("s1")", "3", {R"(get_document {"modelId":"m1"})"},
       "Invalid arguments [bad_request]: `edits` must be an array of edit objects, e.g. [{\"edit\": \"trim\", "
       "\"entity\": \"l2\", \"at\": [10, 0]}]"},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    // Both replies are available in all cases, so the compared request list alone tells which of
    // them the tool asked for.
    h.script({{"get_document", result(std::string(kDocument))}, {"edit_sketch", result("{}")}});
    const auto a = h.call(&edit_sketch_tool,
                          R"({"model_id": "m1", "sketch": )" + std::string(c.sketch) + R"(, "edits": )" + std::string(c.edits) + "}");
    EXPECT_EQ(a.requests, c.requests) << c.sketch;
    // Accepted cases are judged by their requests; the answer text is left to the next test.
    if (!c.refusal.empty()) {
      EXPECT_EQ(a.text, c.refusal) << c.sketch;
    }
  }
}

TEST(EditSketch, AnswerDropsGeometryAndSaysWhetherTheSketchSolves) {
  struct Case {
    std::string_view reply;
    std::string_view text;
  };
  // The first row's own `next`, "x", must be replaced, and `frame` and `outlines` must vanish.
  // Without `regions` the text says 0, and no `regions` member is added. A `solved` of "true" as a
  // string counts as unsolved, and an array reply is just rounded.
  const Case cases[] = {
      {R"({"solved": true, "regions": 2, "frame": {}, "outlines": [], "next": "x", "created": [0.333333333]})",
       "{\n  \"created\": [0.3333],\n  \"next\": \"Edited sketch solves (2 closed region(s)). To keep it, write "
       "entities, constraints and dimensions back with apply_operations update_feature (or use the edit_sketch "
       "operation on the stored sketch).\",\n  \"regions\": 2,\n  \"solved\": true\n}"},
      {R"({"solved": true})",
       "{\n  \"next\": \"Edited sketch solves (0 closed region(s)). To keep it, write entities, constraints and "
       "dimensions back with apply_operations update_feature (or use the edit_sketch operation on the stored "
       "sketch).\",\n  \"solved\": true\n}"},
      {R"({"solved": "true", "regions": 2})",
       "{\n  \"next\": \"The edited sketch does not solve; see message/conflicting.\",\n  \"regions\": 2,\n"
       "  \"solved\": \"true\"\n}"},
      {"[0.123456]", "[0.1235]"},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    h.script({{"edit_sketch", result(std::string(c.reply))}});
    // An empty object and an empty array are enough to reach the request, since the tool checks
    // their JSON types and not their contents.
    EXPECT_EQ(h.call(&edit_sketch_tool, R"({"model_id": "m1", "sketch": {}, "edits": []})").text, c.text) << c.reply;
  }
  ToolHarness h;
  // `model_id` is required: null is refused while the arguments are read, before the sketch is
  // looked at.
  EXPECT_TRUE(h.call(&edit_sketch_tool, R"({"model_id": null, "sketch": {}, "edits": []})").refusal);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
