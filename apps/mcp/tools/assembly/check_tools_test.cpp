/*
 * Runs the interference and mate option tools against scripted replies and pins the requests, the
 * header lines and the JSON that follows. It also covers the note on unsettled pairs and the two
 * ways in which arguments are turned down.
 */
#include "apps/mcp/tools/assembly/check_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::ToolHarness;

TEST(CheckInterference, HeaderCountsPairsAndTheWholeReplyFollows) {
  struct Row {
    std::string_view arguments;
    std::string_view reply;
    std::string_view request;
    std::string_view text;
  };
  // The first two rows show the difference between null components, which are left out, and an
  // empty list, which is sent. The second reply has a bare 3 among its pairs: it is counted in the
  // header and printed as it is. The volumes show the rounding, with 0.123456 becoming 0.1235 and
  // -0.00001 becoming 0.0 without a sign. The last row shows that the order of the components is
  // kept.
  const Row rows[] = {
      {R"({"modelId": "a1", "components": null})", R"({"pairs": [], "contacts": [{"a": "c1", "b": "c2"}]})",
       R"(check_interference {"modelId":"a1"})",
       "No interference: no two components clash (contacts, if any, are listed under `contacts`).\n{\n  \"contacts\": "
       "[\n    {\n      \"a\": \"c1\",\n      \"b\": \"c2\"\n    }\n  ],\n  \"pairs\": []\n}"},
      {R"({"model_id": "a1", "components": []})", R"({"pairs": [{"volume": 0.123456}, {"volume": -0.00001}, 3]})",
       R"(check_interference {"components":[],"modelId":"a1"})",
       "3 interfering pair(s) (approximate shared volume in mm³, deepest overlap in mm):\n{\n  \"pairs\": [\n    {\n"
       "      \"volume\": 0.1235\n    },\n    {\n      \"volume\": 0.0\n    },\n    3\n  ]\n}"},
      {R"({"model_id": "a1", "components": ["c2", "c1"]})", "null", R"(check_interference {"components":["c2","c1"],"modelId":"a1"})",
       "No interference: no two components clash (contacts, if any, are listed under `contacts`).\nnull"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"check_interference", result(std::string(r.reply))}});
    const auto a = h.call(&check_interference_tool, r.arguments);
    EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    EXPECT_EQ(a.text, r.text);
  }
  // A wrong element type fails while the arguments are being read, so the result is a refusal that
  // names the place in the list.
  ToolHarness h;
  EXPECT_EQ(*h.call(&check_interference_tool, R"({"model_id": "a1", "components": ["c1", 2]})").refusal,
            "failed to deserialize parameters: components[1]: invalid type: integer `2`, expected a string");
}

// A pair the exact solids did not settle is said to be a mesh estimate, by
// name; a settled pair, a clash and a contact are not.
TEST(CheckInterference, SaysWhichPairsTheExactCheckDidNotSettle) {
  ToolHarness h;
  // All three pairs count in the header, but one is named in the note: `Pin / Plate` is marginal
  // yet settled by `exact`, and `Bolt / Nut` is not marginal although its `exact` is false.
  h.script({{"check_interference", result(R"({"pairs": [
      {"aName": "Shaft", "bName": "Wheel", "classification": "marginal", "exact": false, "volume": 0.2},
      {"aName": "Pin", "bName": "Plate", "classification": "marginal", "exact": true, "volume": 0.1},
      {"aName": "Bolt", "bName": "Nut", "classification": "clash", "exact": false, "volume": 9}]})")}});
  const auto a = h.call(&check_interference_tool, R"({"model_id": "a1"})");
  // Cuts the text just before the JSON object, so only the header and the note are compared. The
  // newline that ends the note belongs to the cut.
  EXPECT_EQ(a.text.substr(0, a.text.find("\n{")),
            "3 interfering pair(s) (approximate shared volume in mm³, deepest overlap in mm):\n"
            "1 marginal pair(s) (Shaft / Wheel): the exact check of the solids could not settle "
            "them (it failed or disagreed with the meshes), so their volume and depth are the mesh "
            "estimate only; treat them as possible clashes and look at them.");
}

// The `extra` and `edge` members show that a reference is sent with whatever else it holds, even
// members this tool does not look at.
TEST(MateOptions, ReferencesNeedAComponentAndPassUnchanged) {
  ToolHarness h;
  h.script({{"mate_options", result(R"({"types": ["coincident", "distance"], "score": 0.123456})")}});
  const auto a = h.call(&mate_options_tool,
                        R"({"model_id": "a1", "a": {"component": "c1", "face": {"normal": "+Z"}, "extra": 1},
                            "b": {"component": "c2", "edge": 3}})");
  EXPECT_EQ(a.requests, std::vector<std::string>{
                            R"(mate_options {"a":{"component":"c1","extra":1,"face":{"normal":"+Z"}},"b":{"component":"c2","edge":3},"modelId":"a1"})"});
  EXPECT_EQ(a.text, "Mate types that fit these references (best first):\n{\n  \"score\": 0.1235,\n  \"types\": "
                    "[\"coincident\", \"distance\"]\n}");
  // One case has a string in place of the reference, the other a component that is a number. In
  // each the opposite reference is valid, so the message must name the faulty one.
  for (auto [arguments, name] : {std::pair{R"({"model_id": "a1", "a": "c1", "b": {"component": "c2"}})", "a"},
                                 std::pair{R"({"model_id": "a1", "a": {"component": "c1"}, "b": {"component": 2}})", "b"}}) {
    const auto refused = h.call(&mate_options_tool, arguments);
    EXPECT_EQ(refused.text, "Invalid arguments [bad_request]: `" + std::string(name) +
                                "` must be a mate reference with a component, e.g. {\"component\": \"c1\", \"face\": "
                                "{\"normal\": \"+Z\"}}");
  }
  // The harness keeps its list of requests across calls, so one entry is the successful call
  // above, and the refused calls added none.
  EXPECT_EQ(h.call(&mate_options_tool, R"({"model_id": "a1", "a": {"component": "c1"}, "b": 1})").requests.size(), 1u);
  // A missing reference is caught while the arguments are being read, so it gives a refusal and
  // not the tool error text of a malformed one.
  EXPECT_EQ(*h.call(&mate_options_tool, R"({"model_id": "a1", "a": {}})").refusal,
            "failed to deserialize parameters: missing field `b`");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
