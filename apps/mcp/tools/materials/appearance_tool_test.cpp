/*
 * Covers the appearance tool at three levels: the pure function that builds the operation, the
 * argument reader as seen through the tool, and the full call against a scripted desktop. The full
 * calls also exercise the shared sender, so they pin the request, the answer text and the wording
 * after a failure. Expected texts are written out in full, which means that a change of wording in
 * the tool or the sender has to be repeated here.
 */
#include "apps/mcp/tools/materials/appearance_tool.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// Calls appearance_change directly, so no harness or scripted reply is involved.
TEST(SetAppearance, BuildsOneOperationOrRefusesBeforeSending) {
  struct Row {
    std::string_view arguments;
    std::string_view operation;  // the operation, or "!" and the refusal
    std::string_view summary;
  };
  // Accepted rows show that both spellings of the model id work, that body id, colour and name are
  // trimmed, that null faces are ignored, that a finish may be an object with a single key, and
  // that whole numbers come out as 1.0 after passing through a double. Refused rows with two
  // faults fix the order of the checks. The misspelt "colour" is ignored by the reader, so that
  // row ends as nothing to set.
  const Row rows[] = {
      {R"({"modelId": "m1", "color": "#2a5db0", "finish": "satin"})",
       R"({"appearance":{"color":"#2a5db0","finish":"satin"},"op":"set_appearance"})", "Set the appearance of the part"},
      {R"({"model_id": "m1", "reset": true, "replace": true})", R"({"appearance":null,"op":"set_appearance","replace":true})",
       "Removed the appearance of the part"},
      {R"({"model_id": "m1", "body_id": " b0 ", "faces": {"normal": "+Z"}, "color": " red ", "name": "  "})",
       R"({"appearance":{"color":"red"},"body":"b0","faces":{"normal":"+Z"},"op":"set_appearance"})",
       "Set the appearance of faces of body b0"},
      {R"({"model_id": "m1", "body_id": "b0", "faces": null, "metalness": 1, "opacity": 0.01, "finish": {"matte": null}})",
       R"({"appearance":{"finish":"matte","metalness":1.0,"opacity":0.01},"body":"b0","op":"set_appearance"})",
       "Set the appearance of body b0"},
      {R"({"model_id": "m1", "roughness": 0, "clearcoat": 1, "name": " Anodised "})",
       R"({"appearance":{"clearcoat":1.0,"name":"Anodised","roughness":0.0},"op":"set_appearance"})",
       "Set the appearance of the part"},
      {R"({"model_id": "m1", "faces": {"normal": "+Z"}, "color": "#111111"})",
       "!`faces` needs `body_id` (the body the faces belong to; see get_part bodies or get_selection)", ""},
      {R"({"model_id": "m1", "body_id": "  ", "faces": {"normal": "+Z"}, "color": "#111111"})",
       "!`faces` needs `body_id` (the body the faces belong to; see get_part bodies or get_selection)", ""},
      {R"({"model_id": "m1", "body_id": "b0", "faces": "+Z", "color": "red"})",
       "!`faces` must be a face selector object, e.g. {\"normal\": \"+Z\"}", ""},
      {R"({"model_id": "m1", "metalness": 1.5})", "!metalness must be between 0 and 1 (got 1.5)", ""},
      {R"({"model_id": "m1", "roughness": -0.1})", "!roughness must be between 0 and 1 (got -0.1)", ""},
      {R"({"model_id": "m1", "metalness": 2, "roughness": 3})", "!metalness must be between 0 and 1 (got 2)", ""},
      {R"({"model_id": "m1", "roughness": 3, "opacity": 0})", "!roughness must be between 0 and 1 (got 3)", ""},
      {R"({"model_id": "m1", "opacity": 0})",
       "!opacity 0 would make it invisible; use 0.05 or more (or hide the body in the UI)", ""},
      {R"({"model_id": "m1", "reset": true, "color": "red"})",
       "!give either reset: true (remove the appearance) or appearance fields, not both", ""},
      {R"({"model_id": "m1", "reset": false})",
       "!nothing to set: give color, finish, metalness, roughness, clearcoat, opacity or name (or reset: true)", ""},
      {R"({"model_id": "m1", "replace": true, "colour": "red"})",
       "!nothing to set: give color, finish, metalness, roughness, clearcoat, opacity or name (or reset: true)", ""},
      {R"({"model_id": "m1", "color": "   "})",
       "!nothing to set: give color, finish, metalness, roughness, clearcoat, opacity or name (or reset: true)", ""},
  };
  for (const Row& r : rows) {
    // Both results are unwrapped unchecked, so each row must be valid JSON with readable
    // arguments. Arguments the reader rejects belong in the next test.
    auto change = appearance_change(read_arguments<SetAppearanceArgs>(base::json::parse(r.arguments).value()).value());
    if (r.operation.starts_with('!')) {
      // Must be fatal: the next line reads the error, which exists only after a refusal. The same
      // goes for the opposite case below, where the operation is read.
      ASSERT_FALSE(change) << r.arguments;
      // Drops the leading mark, leaving the exact refusal.
      EXPECT_EQ(change.error().detail, r.operation.substr(1)) << r.arguments;
    } else {
      ASSERT_TRUE(change) << r.arguments;
      EXPECT_EQ(base::json::to_text(change->operation), r.operation) << r.arguments;
      EXPECT_EQ(change->summary, r.summary);
    }
  }
}

// Goes through the tool and not the reader alone, so the prefix added to the reader's message is
// checked too.
TEST(SetAppearance, ReadersRefuseMisfitArguments) {
  struct Row {
    std::string_view arguments;
    std::string_view refusal;
  };
  // The two spellings of one field count as a duplicate and are reported under the name with the
  // underscore. Finish names are case-sensitive, and nothing is converted: a quoted number is no
  // number and 1 is no boolean.
  const Row rows[] = {
      {R"({"color": "red"})", "missing field `model_id`"},
      {R"({"model_id": "m1", "modelId": "m1"})", "duplicate field `model_id`"},
      {R"({"model_id": "m1", "body_id": "b", "bodyId": "b"})", "duplicate field `body_id`"},
      {R"({"model_id": "m1", "finish": "Satin"})",
       "unknown variant `Satin`, expected one of `polished`, `brushed`, `satin`, `matte`, `glossy`, `textured`"},
      {R"({"model_id": "m1", "finish": {"satin": null, "matte": null}})", "invalid value: map, expected map with a single key"},
      {R"({"model_id": "m1", "finish": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"model_id": "m1", "color": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"model_id": "m1", "metalness": "1"})", "invalid type: string \"1\", expected f64"},
      {R"({"model_id": "m1", "reset": 1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    const auto a = h.call(&set_appearance_tool, r.arguments);
    // Stops before the refusal is dereferenced when the call was accepted.
    ASSERT_TRUE(a.refusal) << r.arguments;
    // The prefix is spelt out instead of taken from the constant, so a change of the constant
    // shows up here.
    EXPECT_EQ(*a.refusal, "failed to deserialize parameters: " + std::string(r.refusal));
  }
}

// Repeats the closing line of apply_material_operations; both must change together.
constexpr std::string_view kNext = "\nNext: render_views with quality \"render\" to see the look; mass_properties for the mass.";

// First the whole exchange for a good reply, then replies whose revision cannot be read.
TEST(SetAppearance, SendsOneStrictBatchAndConfirmsTheRevision) {
  ToolHarness h;
  // The document holds parameters and a feature list so that their absence from the answer below
  // means something.
  h.script({{"apply_operations",
             result(R"({"document": {"name": "P", "parameters": [{"name": "w", "value": 1}], "features": []},
                        "report": {"revision": 12, "bodies": [{"bodyId": "b0", "volume": 8,
                                   "appearance": {"color": "#2a5db0", "finish": "satin"}}]}})")}});
  const auto a = h.call(&set_appearance_tool, R"({"model_id": " m1 ", "color": "#2a5db0", "finish": "satin", "body_id": "b0"})");
  // Exactly one request is expected, with the operation in a list of one, strict set, and the
  // spaces around the model id kept.
  EXPECT_EQ(a.requests, std::vector<std::string>{
                            R"(apply_operations {"modelId":" m1 ","ops":[{"appearance":{"color":"#2a5db0","finish":"satin"},"body":"b0","op":"set_appearance"}],"strict":true})"});
  // The odd spacing around m1 comes from the untrimmed id. Parameters and features are gone, and
  // the total volume is written as 8.0 while the body's own volume stays 8 as it was received.
  EXPECT_EQ(a.text,
            "Set the appearance of body b0 on part  m1 : now at revision 12 (one undo step; geometry unchanged).\n{\n"
            "  \"name\": \"P\",\n  \"revision\": 12,\n  \"errors\": 0,\n  \"bodyCount\": 1,\n  \"totals\": {\n"
            "    \"volume\": 8.0\n  },\n  \"bodies\": [\n    {\n      \"bodyId\": \"b0\",\n      \"volume\": 8,\n"
            "      \"appearance\": {\n        \"color\": \"#2a5db0\",\n        \"finish\": \"satin\"\n      }\n    }\n"
            "  ]\n}" + std::string(kNext));
  // A fraction form, a negative number, a string, a missing report and a reply that is no object
  // each give "?" as the revision. The call still counts as done, because the desktop did not
  // report an error.
  for (std::string_view reply : {R"({"report": {"revision": 12.0}})", R"({"report": {"revision": -1}})",
                                 R"({"report": {"revision": "12"}})", "{}", "3"}) {
    // Each call needs its reply scripted beforehand, hence the script inside the loop.
    h.script({{"apply_operations", result(std::string(reply))}});
    // Compares only the start, up to the opening brace: even the reply 3 yields a summary object.
    EXPECT_TRUE(h.call(&set_appearance_tool, R"({"model_id": "m1", "reset": true})")
                    .text.starts_with("Removed the appearance of the part on part m1: now at revision ? (one undo step; "
                                      "geometry unchanged).\n{\n"))
        << reply;
  }
}

// The flag in each row says whether a request should have left the tool, which the text alone
// would not prove.
TEST(SetAppearance, FailuresSayWhetherAnythingWasSent) {
  struct Row {
    std::string_view arguments;
    testing::Scripted reply;
    std::string_view ending;
    bool sent;
  };
  // The first row is refused locally, so its scripted reply stays unused. The second is an error
  // sent by the desktop, where the sender adds that nothing was changed. In the third no reply
  // comes at all, and its ending is neither of the sender's two notes.
  const Row rows[] = {
      {R"({"model_id": "m1", "opacity": 0})", result("{}"),
       "Invalid arguments [bad_request]: opacity 0 would make it invisible; use 0.05 or more (or hide the body in the "
       "UI)",
       false},
      {R"({"model_id": "m1", "color": "red"})", remote_error(R"({"code": "not_found", "message": "no model m1"})"),
       "\nNothing was changed. Fix the argument and retry (get_part shows body ids; list_materials the library).", true},
      {R"({"model_id": "m1", "color": "red"})", silence(),
       "opening twice only loads a second copy.", true},
  };
  for (const Row& r : rows) {
    ToolHarness h(std::chrono::milliseconds(50));
    h.script({{"apply_operations", r.reply}});
    const auto a = h.call(&set_appearance_tool, r.arguments);
    EXPECT_TRUE(a.is_error);
    // Only the ending is compared, since that is where the advice on what to do next stands.
    EXPECT_TRUE(a.text.ends_with(r.ending)) << a.text;
    // Zero requests for the local refusal; one for the others, so a failed or unanswered call is
    // not sent again.
    EXPECT_EQ(a.requests.size(), r.sent ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
