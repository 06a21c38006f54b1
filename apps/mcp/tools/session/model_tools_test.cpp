/*
 * Drives the list and close tools through a harness that plays back scripted desktop replies, then
 * checks the requests sent and the answer text. Each case scripts its reply before it makes the
 * call, because the tool asks the desktop during that call. The answers are compared whole, so a
 * changed word, key order or indent breaks a test.
 */
#include "apps/mcp/tools/session/model_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::ToolHarness;

// The totals are sums over both bodies: 10 + 1 faces, 24 + 4 edges, 120 + 2 triangles and 1.5 +
// 0.25 of volume. The size is max minus min on each axis, and loadMs and the body records with
// their meshPath stay out of the text.
TEST(ListModels, SummarisesEachModelWithoutBodyRecords) {
  ToolHarness h;
  h.script({{"list_models", result(R"([{"modelId": "m1", "name": "Bracket", "units": "mm",
      "bbox": {"min": [0, 0, 0], "max": [40, 20, 5]}, "warnings": [], "loadMs": 42,
      "bodies": [{"bodyId": "b1", "faceCount": 10, "edgeCount": 24, "triangleCount": 120, "volume": 1.5, "meshPath": "p1"},
                 {"bodyId": "b2", "faceCount": 1, "edgeCount": 4, "triangleCount": 2, "volume": 0.25, "meshPath": "p2"}]}])")}});
  const auto a = h.call(&list_models_tool, "{}");
  EXPECT_EQ(a.requests, std::vector<std::string>{"list_models {}"});
  EXPECT_EQ(a.text,
            "{\n  \"count\": 1,\n  \"models\": [\n    {\n      \"modelId\": \"m1\",\n      \"name\": \"Bracket\",\n"
            "      \"units\": \"mm\",\n      \"bodyCount\": 2,\n      \"totals\": {\n        \"faceCount\": 11,\n"
            "        \"edgeCount\": 28,\n        \"triangleCount\": 122,\n        \"volume\": 1.75\n      },\n"
            "      \"bbox\": {\n        \"min\": [0, 0, 0],\n        \"max\": [40, 20, 5],\n"
            "        \"size\": [40.0, 20.0, 5.0]\n      },\n      \"warnings\": []\n    }\n  ]\n}");
}

// None of these replies is an array, so each one ends in a count of 0 with the advice on how to
// open something, not in an error about the reply.
TEST(ListModels, AnyOtherReplyShapeIsNoModels) {
  for (std::string_view reply : {"null", R"({"models": "none"})", "7"}) {
    ToolHarness h;
    h.script({{"list_models", result(std::string(reply))}});
    EXPECT_EQ(h.call(&list_models_tool, "{}").text,
              "{\n  \"note\": \"No models are open. Use open_step_file with an absolute path to a .step/.stp/.vtpt "
              "file, or new_part to start a new parametric part.\",\n  \"count\": 0,\n  \"models\": []\n}");
  }
}

// The id is not trimmed: its outer spaces go into the request and into the sentence, hence the
// double spaces around m1 in the expected text.
TEST(CloseModel, ConfirmsWithTheIdAsSentAndUsesTheGeneralAdvice) {
  ToolHarness h;
  h.script({{"close_model", result("null")}});
  const auto closed = h.call(&close_model_tool, R"({"modelId": " m1 "})");
  EXPECT_EQ(closed.requests, std::vector<std::string>{R"(close_model {"modelId":" m1 "})"});
  EXPECT_EQ(closed.text, "Closed model  m1  and removed it from the Vantorel window.");
  // Where the desktop kept the unsaved work (or could not), its note follows.
  const struct {
    std::string_view reply;
    std::string_view text;
  } notes[] = {
      {R"({"recovery": {"id": "s1/m1"}, "note": "The unsaved changes of Plate (revision 3) were kept as the recovery )"
       R"(snapshot s1/m1; Vantorel offers to reopen it at its next start."})",
       "Closed model m1 and removed it from the Vantorel window. The unsaved changes of Plate (revision 3) were kept "
       "as the recovery snapshot s1/m1; Vantorel offers to reopen it at its next start."},
      {R"({"note": "Its unsaved changes, if any, were not kept: crash recovery is not available."})",
       "Closed model m1 and removed it from the Vantorel window. Its unsaved changes, if any, were not kept: crash "
       "recovery is not available."},
      {R"({"note": 7})", "Closed model m1 and removed it from the Vantorel window."},
      {R"({"note": ""})", "Closed model m1 and removed it from the Vantorel window."},
  };
  // The note follows the sentence after one space only if it is a non-empty string, so 7 and ""
  // leave the plain text. These calls spell the argument model_id, where the one above used
  // modelId; both are accepted.
  for (const auto& n : notes) {
    h.script({{"close_model", result(std::string(n.reply))}});
    EXPECT_EQ(h.call(&close_model_tool, R"({"model_id": "m1"})").text, n.text) << n.reply;
  }
  h.script({{"close_model", remote_error(R"({"code": "not_found", "message": "no m9"})")}});
  EXPECT_EQ(h.call(&close_model_tool, R"({"model_id": "m9"})").text,
            "Vantorel error [not_found]: no m9\nHint: Check the path or id. For files use an absolute path that "
            "exists; for models call list_models to get valid model ids.");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
