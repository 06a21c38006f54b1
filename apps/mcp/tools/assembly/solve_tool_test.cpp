/*
 * Runs solve_assembly_tool against scripted replies and checks the request, the answer text and
 * the refusals. One test follows whole calls, with and without a drag, and the other goes through
 * malformed drags that must be refused while the arguments are being read.
 */
#include "apps/mcp/tools/assembly/solve_tool.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::result;
using testing::ToolHarness;

// The drag is given as a list, read in the order component, grab, target, and is sent as an
// object. In the reply, 5 is no id and 7 is no object, so both are passed over; c1 did not move.
// c3 moved but has no transform, hence two components counted and one placement listed.
TEST(SolveAssembly, SendsTheDragAndListsOnlyWhatMoved) {
  ToolHarness h;
  h.script({{"solve_assembly", result(R"({"moved": ["c2", 5, "c3"], "solve": {"status": "ok"},
      "transforms": [{"componentId": "c1", "transform": {}}, {"componentId": "c2", "transform": {"position": [12.345678, 0, 0]}}, 7]})")}});
  const auto a = h.call(&solve_assembly_tool, R"({"model_id": "a1", "drag": [" c2 ", [0, 0, 0], [10, 0, 0]]})");
  EXPECT_EQ(a.requests, std::vector<std::string>{
                            R"(solve_assembly {"drag":{"component":" c2 ","grab":[0.0,0.0,0.0],"target":[10.0,0.0,0.0]},"modelId":"a1"})"});
  EXPECT_EQ(a.text,
            "Dragged (not committed): 2 component(s) would move. To keep this pose, apply update_component with these "
            "transforms.\n{\n  \"moved\": [\"c2\", \"c3\"],\n  \"placements\": [\n    {\n      \"component\": \"c2\",\n"
            "      \"transform\": {\n        \"position\": [12.3457, 0, 0]\n      }\n    }\n  ],\n  \"solve\": {\n"
            "    \"status\": \"ok\"\n  }\n}");
  // A null drag counts as no drag, and a null reply still gives a complete answer with empty
  // lists.
  h.script({{"solve_assembly", result("null")}});
  const auto plain = h.call(&solve_assembly_tool, R"({"modelId": "a1", "drag": null})");
  EXPECT_EQ(plain.text, "Solved (not committed): 0 component(s) differ from the saved placement.\n{\n  \"moved\": [],\n"
                        "  \"placements\": [],\n  \"solve\": null\n}");
  // A component of spaces can be read, so this is an error result from the tool and not a refusal.
  const auto blank = h.call(&solve_assembly_tool, R"({"model_id": "a1", "drag": {"component": "  ", "grab": [0,0,0], "target": [1,0,0]}})");
  EXPECT_EQ(blank.text, "Invalid arguments [bad_request]: drag.component is required (a component id from get_assembly)");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools

namespace vantorel::apps::mcp::tools {
namespace {

// The reasons name the path to the faulty value, so a client can tell which part of the drag to
// change.
TEST(SolveAssembly, DragReaderReasons) {
  struct Row {
    std::string_view drag;
    std::string_view reason;
  };
  // A point with two numbers and one with four get different reasons. With both points missing,
  // `grab` is the one reported; `target` is named once `grab` is present.
  const Row rows[] = {
      {R"(["c2", [0, 0, 0]])", "drag: invalid length 2, expected struct DragArg with 3 elements"},
      {R"({"component": "c", "grab": [0, 0], "target": [0, 0, 0]})", "drag.grab: invalid length 2, expected an array of length 3"},
      {R"({"component": "c", "grab": [0, 0, 0, 0], "target": [0, 0, 0]})", "drag.grab: invalid length 4, expected fewer elements in array"},
      {R"({"component": "c", "grab": [0, true, 0], "target": [0, 0, 0]})", "drag.grab[1]: invalid type: boolean `true`, expected f64"},
      {R"({"component": "c"})", "drag: missing field `grab`"},
      {R"({"component": "c", "grab": [0, 0, 0]})", "drag: missing field `target`"},
      {"5", "drag: invalid type: integer `5`, expected struct DragArg"},
  };
  ToolHarness h;
  // No reply is scripted, as each of these calls is expected to be refused before it needs one.
  // ASSERT guards the dereference on the next line.
  for (const Row& r : rows) {
    const auto a = h.call(&solve_assembly_tool, "{\"model_id\": \"a1\", \"drag\": " + std::string(r.drag) + "}");
    ASSERT_TRUE(a.refusal) << r.drag;
    EXPECT_EQ(*a.refusal, "failed to deserialize parameters: " + std::string(r.reason)) << r.drag;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
