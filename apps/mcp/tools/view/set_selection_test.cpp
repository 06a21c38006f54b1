/*
 * Runs set_selection_tool against scripted replies and compares the request it sends and the
 * sentence it answers with. One table covers the conversion of items, the count taken from the
 * reply and the refusals; a second test covers the limit on the length of the list.
 */
#include "apps/mcp/tools/view/set_selection.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::result;
using testing::ToolHarness;

TEST(SetSelection, ConvertsItemsAndCountsWhatWasSelected) {
  struct Row {
    std::string_view items;
    std::string_view reply;
    std::string_view request;  // empty: nothing sent
    std::string_view text;
  };
  // Mixes three accepted ways to write an item: snake case keys, a positional array and camel case
  // keys. The body carries an id of 4 that must not reach the request.
  const std::string_view three =
      R"([{"model_id": "m1", "kind": "body", "body_id": "b0", "id": 4}, ["m1", "face", "c1/b0", 7],
          {"modelId": "m1", "kind": "vertex", "bodyId": "b0", "id": 2}])";
  // With three items asked for, a reply of 2 gives one skipped, 5 gives no note, and null counts
  // as 0 and gives three skipped. The empty list answers that the selection was cleared, whatever
  // count the reply holds.
  const Row rows[] = {
      {"[]", R"({"selected": 3})", R"(set_selection {"items":[]})", "Cleared the selection in the user's Vantorel window."},
      {three, R"({"selected": 2})",
       R"(set_selection {"items":[{"bodyId":"b0","kind":"body","modelId":"m1"},{"bodyId":"c1/b0","id":7,"kind":"face","modelId":"m1"},{"bodyId":"b0","id":2,"kind":"vertex","modelId":"m1"}]})",
       "Selected 2 item(s) in the user's Vantorel window; 1 unknown id(s) were skipped (ids change when the model "
       "regenerates; get them again)."},
      {three, R"({"selected": 5})", "", "Selected 5 item(s) in the user's Vantorel window."},
      {three, "null", "",
       "Selected 0 item(s) in the user's Vantorel window; 3 unknown id(s) were skipped (ids change when the model "
       "regenerates; get them again)."},
      {R"([{"model_id": "m1", "kind": "face", "body_id": "b0", "id": null}])", "{}", "",
       "Invalid arguments [bad_request]: items[0]: a face needs its numeric id"},
      {R"([{"model_id": "m1", "kind": "Face", "body_id": "b0", "id": 1}])", "{}", "",
       "Invalid arguments [bad_request]: items[0]: kind \"Face\" must be body, face, edge or vertex"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"set_selection", result(std::string(r.reply))}});
    const auto a = h.call(&set_selection_tool, "{\"items\": " + std::string(r.items) + "}");
    EXPECT_EQ(a.text, r.text) << r.items;
    // An empty request column only skips this comparison. That nothing was sent is checked below,
    // for the rows whose text is a refusal.
    if (!r.request.empty()) {
      EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    }
    if (r.text.starts_with("Invalid")) {
      EXPECT_TRUE(a.requests.empty());
    }
  }
}

TEST(SetSelection, FiveHundredItemsAtMost) {
  std::string items = "[";
  // These items also have a bad kind, so getting the limit message proves that the length is
  // checked first.
  for (int i = 0; i < 501; ++i) items += std::string(i ? "," : "") + R"({"model_id":"m","kind":"bad","body_id":"b"})";
  ToolHarness h;
  h.script({{"set_selection", result(R"({"selected": 500})")}});
  const auto refused = h.call(&set_selection_tool, "{\"items\": " + items + "]}");
  EXPECT_EQ(refused.text, "Invalid arguments [bad_request]: at most 500 items");
  EXPECT_TRUE(refused.requests.empty());
  std::string ok = "[";
  for (int i = 0; i < 500; ++i) ok += std::string(i ? "," : "") + R"({"model_id":"m","kind":"body","body_id":"b"})";
  EXPECT_EQ(h.call(&set_selection_tool, "{\"items\": " + ok + "]}").text, "Selected 500 item(s) in the user's Vantorel window.");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
