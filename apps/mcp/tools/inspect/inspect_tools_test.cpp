/*
 * Runs the three tools against a harness that answers control requests from a script, and compares
 * the requests sent, the text returned and the kind of failure. Each script maps a request name to
 * its reply. The tests tell apart a refusal, where the arguments could not be read, from an error
 * result, where the call was read and then failed. Expected requests are written as the name, a
 * space and the parameters with sorted keys.
 */
#include "apps/mcp/tools/inspect/inspect_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::Scripted;
using testing::ToolHarness;

// What the scripted measure reply becomes: 12.345678 is rounded to 12.3457, and its "units" value
// "in" gives way to the tool's own text.
constexpr std::string_view kMeasured = "{\n  \"units\": \"lengths mm, areas mm², volumes mm³, angles degrees\",\n"
                                       "  \"distance\": 12.3457\n}";
// Start of the text for a failed local check. Arguments that could not be read carry the prefix
// "failed to deserialize parameters: " instead.
constexpr std::string_view kBad = "Invalid arguments [bad_request]: ";

// Follows the choice of model and entities. A model id in a serves when the call has none, one in
// b does not, and an empty modelId is sent as it is. Without a and b the selection is asked for,
// where a vertex is sent as its point if it has one and as its body if not.
TEST(Measure, GivenEntitiesOrTheSelection) {
  const std::string face_selected = R"({"items": [{"kind": "face", "modelId": "m1", "bodyId": "b0", "id": 12}]})";
  // Both edges belong to m1, and the row that uses them passes m9, which shows that the given id
  // replaces only the outer modelId.
  const std::string two_edges =
      R"({"items": [{"kind": "edge", "modelId": "m1", "bodyId": "b0", "id": 1}, {"kind": "edge", "modelId": "m1", "bodyId": "b0", "id": 2}]})";
  const struct {
    std::string arguments;
    std::string selection;    // get_selection's reply; empty: not asked
    std::string measure;      // the measure params sent; empty: none
    std::string text;
  } rows[] = {
      {R"({"model_id": "m1", "a": {"kind": "face", "body_id": "b0", "id": 4}})", "",
       R"({"a":{"bodyId":"b0","id":4,"kind":"face"},"modelId":"m1"})", std::string(kMeasured)},
      {R"({"a": {"kind": "body", "body_id": "b0", "model_id": "m2"}})", "",
       R"({"a":{"bodyId":"b0","kind":"body","modelId":"m2"},"modelId":"m2"})", std::string(kMeasured)},
      {R"({"modelId": "", "a": ["point", null, null, [1, 2, 3]], "b": ["body", "b1"]})", "",
       R"({"a":{"kind":"point","point":[1.0,2.0,3.0]},"b":{"bodyId":"b1","kind":"body"},"modelId":""})",
       std::string(kMeasured)},
      {R"({"a": {"kind": "body", "body_id": "b0"}, "b": {"kind": "body", "body_id": "b1", "modelId": "m3"}})", "", "",
       std::string(kBad) + "model_id is required when a is given"},
      {R"({"b": {"kind": "body", "body_id": "b0"}})", "", "",
       std::string(kBad) + "give a (and optionally b), or neither to measure the selection"},
      {R"({"model_id": "m1", "a": {"kind": "body", "body_id": "b0"}, "b": {"kind": "edge", "body_id": "b0"}})", "", "",
       std::string(kBad) + "b: a face or edge needs body_id and id (from get_selection)"},
      {"{}", face_selected, R"({"a":{"bodyId":"b0","id":12,"kind":"face","modelId":"m1"},"modelId":"m1"})",
       std::string(kMeasured)},
      {R"({"model_id": "m9"})", two_edges,
       R"({"a":{"bodyId":"b0","id":1,"kind":"edge","modelId":"m1"},"b":{"bodyId":"b0","id":2,"kind":"edge","modelId":"m1"},"modelId":"m9"})",
       std::string(kMeasured)},
      {"{}", R"({"items": [{"kind": "face", "bodyId": "b0", "id": 1}, {"kind": "body", "bodyId": "b1", "modelId": "m4"}]})",
       R"({"a":{"bodyId":"b0","id":1,"kind":"face"},"b":{"bodyId":"b1","kind":"body","modelId":"m4"},"modelId":"m4"})",
       std::string(kMeasured)},
      {"{}", R"({"items": [{"kind": "vertex", "modelId": "m1", "bodyId": "b0", "id": 3, "point": [10, 0, 5]}]})",
       R"({"a":{"kind":"point","modelId":"m1","point":[10.0,0.0,5.0]},"modelId":"m1"})", std::string(kMeasured)},
      {"{}", R"({"items": [{"kind": "vertex", "modelId": "m1", "bodyId": "b0", "id": 3}]})",
       R"({"a":{"bodyId":"b0","id":3,"kind":"body","modelId":"m1"},"modelId":"m1"})", std::string(kMeasured)},
      {"{}", R"({"items": [{"kind": "face", "modelId": "m1", "bodyId": "b0", "id": 4294967308}]})", "",
       std::string(kBad) + "a: a face or edge needs body_id and id (from get_selection)"},
      {"{}", R"({"items": [{"kind": "face", "modelId": "m1", "bodyId": "b0"}]})", "",
       std::string(kBad) + "a: a face or edge needs body_id and id (from get_selection)"},
      {"{}", R"({"items": [1, 2, 3]})", "", std::string(kBad) + "3 items are selected; measure takes one or two: pass a and b explicitly"},
      {"{}", R"({"items": []})", "",
       std::string(kBad) + "nothing is selected: ask the user to click one or two faces/edges in Vantorel "
                           "(Ctrl/Cmd-click for a second), or pass a and b"},
      {"{}", "[]", "",
       std::string(kBad) + "nothing is selected: ask the user to click one or two faces/edges in Vantorel "
                           "(Ctrl/Cmd-click for a second), or pass a and b"},
      {R"({"model_id": "m1"})", R"({"items": [{"kind": "face", "bodyId": "b0", "id": 1}]})", "",
       std::string(kBad) + "the selection has no modelId"},
  };
  for (const auto& r : rows) {
    ToolHarness h;
    // Scripted for every row, including those that must not send it, so an unwanted measure
    // request shows up in the compared list of requests.
    std::map<std::string, Scripted> replies{{"measure", result(R"({"distance": 12.345678, "units": "in"})")}};
    // Added only for rows that expect the selection to be asked for; the other rows name their
    // entities or are refused first.
    if (!r.selection.empty()) replies.emplace("get_selection", result(r.selection));
    h.script(std::move(replies));
    const auto a = h.call(&measure_tool, r.arguments);
    // The order counts: the selection has to be asked for before the measure request that is built
    // from it.
    std::vector<std::string> sent;
    if (!r.selection.empty()) sent.push_back("get_selection {}");
    if (!r.measure.empty()) sent.push_back("measure " + r.measure);
    EXPECT_EQ(a.requests, sent) << r.arguments << " " << r.selection;
    EXPECT_EQ(a.text, r.text) << r.arguments << " " << r.selection;
    // The rows are laid out so that a row without a measure request is exactly one that ends in an
    // error.
    EXPECT_EQ(a.is_error, r.measure.empty()) << r.arguments;
  }
}

// Failures outside the entity checks: arguments that cannot be read, a get_selection that fails,
// and a measure reply that is not an object.
TEST(Measure, RefusedArgumentsAndFailedSelections) {
  ToolHarness h;
  const struct {
    std::string_view arguments;
    std::string_view refusal;
  } refusals[] = {{R"({"model_id": "m1", "modelId": "m1"})", "duplicate field `model_id`"},
                  {R"({"model_id": 7})", "invalid type: integer `7`, expected a string"},
                  {R"({"b": {"kind": "Body"}})", "b: unknown variant `Body`, expected one of `face`, `edge`, `body`, `point`"}};
  for (const auto& r : refusals) {
    // Reading the refusal through the optional needs it to be set, which holds as these arguments
    // stop at the reading step. No script is needed, since nothing is sent.
    EXPECT_EQ(*h.call(&measure_tool, r.arguments).refusal, "failed to deserialize parameters: " + std::string(r.refusal));
  }
  // A remote error keeps its code and message in the text and gains a hint. The list of requests
  // shows that no measure follows.
  h.script({{"get_selection", remote_error(R"({"code": "ui_unavailable", "message": "no window"})")}});
  const auto a = h.call(&measure_tool, "{}");
  EXPECT_EQ(a.requests, std::vector<std::string>{"get_selection {}"});
  EXPECT_TRUE(a.text.starts_with("Vantorel error [ui_unavailable]: no window\nHint: The Vantorel window is not ready"));
  // An array has no place for a "units" member, so only the rounding shows: 1.23456 becomes
  // 1.2346.
  h.script({{"measure", result("[1.23456]")}});
  EXPECT_EQ(h.call(&measure_tool, R"({"model_id": "m", "a": ["body", "b"]})").text, "[1.2346]");
}

// Checks the sentence for the user, the summary after it, and the answers for an unusable reply, a
// blank id, a missing id and a timeout.
TEST(ConvertToPart, SendsTheTrimmedIdAndNamesTheNewPart) {
  // The single body has "exact": false, which is what makes the summary list one mesh-only body
  // and the text warn about 1.
  const std::string reply = R"({"modelId": "p2", "document": {"name": "Bracket"},
      "report": {"revision": 1, "bodies": [{"bodyId": "b0", "name": "Body", "exact": false}]}})";
  ToolHarness h;
  h.script({{"convert_to_part", result(reply)}});
  // The id is sent without its spaces, and the unknown member "force" is neither refused nor
  // passed on.
  const auto a = h.call(&convert_to_part_tool, R"({"modelId": "  m3 ", "force": true})");
  EXPECT_EQ(a.requests, std::vector<std::string>{R"(convert_to_part {"modelId":"m3"})"});
  // The first line is cut off and compared in full; of the JSON after it only the beginning is
  // checked, where modelId comes first.
  const std::string first = a.text.substr(0, a.text.find('\n'));
  EXPECT_EQ(first,
            "Converted imported model m3 into part p2 (base feature \"import\"); it is open in the user's Vantorel "
            "window and the imported model stays open. WARNING: 1 of its bodies could not be converted to exact solids "
            "and are mesh-only (see meshOnlyBodies); they cannot be edited. Next: recognize_features (model_id \"p2\") "
            "to find holes and fillets, then apply_operations on \"p2\".");
  EXPECT_TRUE(a.text.substr(first.size()).starts_with("\n{\n  \"modelId\": \"p2\",\n")) << a.text;
  EXPECT_FALSE(a.is_error);

  // A bare number has no modelId and no report, so the part is called "?" and the warning is
  // absent, yet the call does not fail.
  h.script({{"convert_to_part", result("7")}});
  const auto unknown = h.call(&convert_to_part_tool, R"({"model_id": "m3"})");
  EXPECT_TRUE(unknown.text.starts_with("Converted imported model m3 into part ? (base feature \"import\"); it is open "
                                       "in the user's Vantorel window and the imported model stays open. Next: "
                                       "recognize_features (model_id \"?\")"))
      << unknown.text;

  // A blank id can be read and fails the local check, giving an error result; a missing one cannot
  // be read and gives a refusal.
  const auto blank = h.call(&convert_to_part_tool, R"({"model_id": "   "})");
  EXPECT_EQ(blank.text, std::string(kBad) + "model_id is required (from vantorel_status or list_models)");
  EXPECT_TRUE(blank.is_error);
  EXPECT_EQ(*h.call(&convert_to_part_tool, "{}").refusal, "failed to deserialize parameters: missing field `model_id`");

  // The harness is set to 30 milliseconds and the script stays silent, so the test ends quickly.
  // The text still speaks of 25 s, which is therefore not taken from the harness's setting.
  ToolHarness quiet(std::chrono::milliseconds(30));
  quiet.script({{"convert_to_part", testing::silence()}});
  EXPECT_TRUE(quiet.call(&convert_to_part_tool, R"({"model_id": "m3"})")
                  .text.starts_with("Error [timeout]: Vantorel did not answer `convert_to_part` within 25 s\nHint: "));
}

// The blank body id is left out of the request, the padded ids are trimmed, and max_items appears
// in no request, even at 100000. The row with a blank model id and max_items 0 fixes which of the
// two checks speaks first.
TEST(RecognizeFeatures, ChecksSendsAndCondenses) {
  const struct {
    std::string_view arguments;
    std::string request;  // empty: refused
    std::string text;
  } rows[] = {
      {R"({"modelId": "p1", "bodyId": "  "})", R"(recognize_features {"modelId":"p1"})", ""},
      {R"({"model_id": " p1", "body_id": " b2 ", "max_items": 100000})", R"(recognize_features {"bodyId":"b2","modelId":"p1"})", ""},
      {R"({"model_id": "p1", "max_items": 0})", "", std::string(kBad) + "max_items must be at least 1"},
      {R"({"model_id": " ", "max_items": 0})", "", std::string(kBad) + "model_id is required (from vantorel_status or list_models)"},
      {R"({"model_id": "p1", "max_items": 2.0})", "", "failed to deserialize parameters: invalid type: floating point `2.0`, expected usize"},
      {R"({"model_id": "p1", "max_items": -3})", "", "failed to deserialize parameters: invalid value: integer `-3`, expected usize"},
      {R"({"model_id": "p1", "includePlanes": true, "include_planes": true})", "", "failed to deserialize parameters: duplicate field `include_planes`"},
  };
  for (const auto& r : rows) {
    ToolHarness h;
    h.script({{"recognize_features", result(R"({"bodies": []})")}});
    const auto a = h.call(&recognize_features_tool, r.arguments);
    // Rows whose arguments cannot be read stop here. Their text is compared with the refusal, not
    // with the result text used by the rows below.
    if (a.refusal) {
      EXPECT_EQ(*a.refusal, r.text);
      continue;
    }
    // An empty request in the row means that nothing may have been sent, so the local checks must
    // come before the control call.
    EXPECT_EQ(a.requests, r.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.request});
    if (r.request.empty()) {
      EXPECT_EQ(a.text, r.text);
      continue;
    }
    // Only the parts around the "next" member are compared, so the wording of that advice can
    // change without breaking this test.
    EXPECT_EQ(a.text.substr(0, a.text.find("\"next\"")), "{\n  \"units\": \"mm, mm²\",\n  ");
    EXPECT_TRUE(a.text.ends_with("\",\n  \"bodies\": []\n}")) << a.text;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
