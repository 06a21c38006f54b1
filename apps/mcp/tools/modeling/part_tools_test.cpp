/*
 * Calls the part tools through a harness that answers control requests from a script and keeps the
 * requests sent as text. A test sets the script, makes a call, then looks at the requests, the
 * answer text and the error flag; unreadable arguments show up in `refusal` instead. Most
 * expectations are exact wording, so changing a sentence or the JSON layout of an answer means
 * changing it here too. Table tests build a new harness for each row to keep the rows apart.
 */
#include "apps/mcp/tools/modeling/part_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/answer/answer_size.hpp"
#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;
using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// Closes the answer of a committed batch, after the JSON, so it begins with a line break.
constexpr std::string_view kNext =
    "\nNext: call render_views (e.g. views [\"iso\",\"top\",\"front\"]) to check the shape, compare the bbox sizes "
    "with the intended dimensions, and use mass_properties for exact volume/area/centre of mass.";
constexpr std::string_view kEmptySummary =
    "{\n  \"errors\": 0,\n  \"bodyCount\": 0,\n  \"parameters\": [],\n  \"features\": [],\n  \"bodies\": []\n}";

TEST(NewPart, SendsTheTrimmedNameOnlyWhenOneRemains) {
  struct Row {
    std::string_view arguments;
    std::string_view params;
  };
  // Missing, null and blank names must all send empty parameters; only the last row leaves a name,
  // without its outer blanks.
  const Row rows[] = {{"{}", "{}"}, {R"({"name": null})", "{}"}, {R"({"name": "   "})", "{}"},
                      {R"({"name": "  Bracket  "})", R"({"name":"Bracket"})"}};
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"new_part", result(R"({"modelId": "m1", "document": {"name": "Bracket"}, "report": {"revision": 1}})")}});
    const auto a = h.call(&new_part_tool, r.arguments);
    // Has to be an ASSERT, since the next line reads the first request.
    ASSERT_EQ(a.requests.size(), 1u) << r.arguments;
    EXPECT_EQ(a.requests[0], "new_part " + std::string(r.params));
    EXPECT_FALSE(a.is_error);
  }
}

TEST(NewPart, AnswerWordsTheAdviceByProfileAndFallsBack) {
  ToolHarness h;
  // The reply has no modelId and a number for its document, which brings out both fallbacks, "?"
  // and "part", together with an empty summary.
  h.script({{"new_part", result(R"({"document": 5})")}});
  EXPECT_EQ(h.call(&new_part_tool, "{}").text,
            "Created part ? \"part\"; it is open in the user's Vantorel window. Next: add named parameters and "
            "features with apply_operations (model_id \"?\"); read modeling_reference first if you have not.\n"
            "{\n  \"modelId\": \"?\",\n  \"errors\": 0,\n  \"bodyCount\": 0,\n  \"parameters\": [],\n"
            "  \"features\": [],\n  \"bodies\": []\n}");
  h.script({{"new_part", result(R"({"modelId": "m2", "document": {"name": "Plate"}})")}});
  // The third argument turns on the core profile, which changes the advice in the first line.
  const std::string core = h.call(&new_part_tool, "{}", true).text;
  // Compares only up to the first line break; the JSON summary after it is covered by the answer
  // above.
  EXPECT_EQ(core.substr(0, core.find('\n')),
            "Created part m2 \"Plate\"; it is open in the user's Vantorel window. Use model_id \"m2\" in every call. "
            "Next: set_parameters with all sizes, then one add_feature per feature (see the worked example), then "
            "get_part.");
  // A name of the wrong type fails while the arguments are read, so it comes back as a refusal.
  // Only the prefix is compared here.
  const auto refused = h.call(&new_part_tool, R"({"name": 5})");
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(refused.refusal->rfind("failed to deserialize parameters: ", 0), 0u);
}

TEST(GetPart, AnswersTheSummaryWithTheDocumentLastAndNoParameters) {
  ToolHarness h;
  // A value with six decimals shows that the document is passed on unrounded. The parameter stands
  // there alone: the summary's own `parameters` member must be gone.
  h.script({{"get_document",
             result(R"({"document": {"name": "P", "parameters": [{"name": "w", "value": 1.234567}]}, "report": {"revision": 3}})")}});
  const auto a = h.call(&get_part_tool, R"({"modelId": "m1"})");
  EXPECT_EQ(a.requests, std::vector<std::string>{R"(get_document {"modelId":"m1"})"});
  EXPECT_EQ(a.text,
            "{\n  \"modelId\": \"m1\",\n  \"name\": \"P\",\n  \"revision\": 3,\n  \"errors\": 0,\n  \"bodyCount\": 0,\n"
            "  \"features\": [],\n  \"bodies\": [],\n  \"document\": {\n    \"name\": \"P\",\n    \"parameters\": [\n"
            "      {\n        \"name\": \"w\",\n        \"value\": 1.234567\n      }\n    ]\n  }\n}");
  h.script({{"get_document", remote_error(R"({"code": "not_found", "message": "no model m9"})")}});
  // This call spells the argument model_id and the one above modelId; both are accepted.
  const auto missing = h.call(&get_part_tool, R"({"model_id": "m9"})");
  EXPECT_TRUE(missing.is_error);
  EXPECT_EQ(missing.text,
            "Vantorel error [not_found]: no model m9\nHint: No such model, feature or body. Call list_models for model "
            "ids and get_part for feature and body ids; never guess ids.");
  // Giving both spellings in one call counts as the same field twice, even though the JSON keys
  // differ.
  EXPECT_EQ(*h.call(&get_part_tool, R"({"model_id": "a", "modelId": "b"})").refusal,
            "failed to deserialize parameters: duplicate field `model_id`");
}

// A part whose sketch holds `lines` lines and `dimensions` dimensions, and
// an extrude after it.
std::string large_part_reply(std::size_t lines, std::size_t dimensions) {
  // Item 2 becomes line l2 from [2.25, 0.5] to [2.75, 1.5] and dimension d2 on l2. The index in
  // each id lets a test tell which item a page starts with. Dimensions refer to lines by index, so
  // `dimensions` should not exceed `lines`.
  std::string entities, dims;
  for (std::size_t i = 0; i < lines; ++i) {
    entities += (i > 0 ? "," : "") + std::string(R"({"id":"l)") + std::to_string(i) +
                R"(","type":"line","start":[)" + std::to_string(i) + R"(.25,0.5],"end":[)" + std::to_string(i) +
                R"(.75,1.5],"construction":false})";
  }
  for (std::size_t i = 0; i < dimensions; ++i) {
    dims += (i > 0 ? "," : "") + std::string(R"({"id":"d)") + std::to_string(i) + R"(","kind":"length","entity":"l)" +
            std::to_string(i) + R"(","value":1.25})";
  }
  // The empty constraints and the extrude with its distance "t" are there to show that short lists
  // and other features come through a cut untouched.
  return R"({"document":{"name":"Grid","parameters":[{"name":"t","value":3}],"features":[)"
         R"({"id":"grid","type":"sketch","plane":{"base":"XY"},"entities":[)" + entities +
         R"(],"constraints":[],"dimensions":[)" + dims + R"(]},{"id":"e1","type":"extrude","sketch":"grid","distance":"t"}]},)"
         R"("report":{"revision":4,"features":[{"id":"grid","status":"ok"},{"id":"e1","status":"ok"}],"bodies":[]}})";
}

TEST(GetPart, ALargePartIsShownCutWithItsCountsAndReadAFeatureAPageAtATime) {
  // Both sizes are too large to show whole but fit once cut. In pages of 1000, 6000 lines divide
  // evenly, while 9001 leave a single line over.
  for (std::size_t lines : {6000u, 9001u}) {
    ToolHarness h;
    h.script({{"get_document", result(large_part_reply(lines, 150))}});
    const auto whole = h.call(&get_part_tool, R"({"model_id": "m1"})");
    ASSERT_FALSE(whole.is_error) << whole.text;
    EXPECT_LE(whole.text.size(), kAnswerTextBudget);
    const json::Value shown = json::parse(whole.text).value();
    // Features keep their order when lists are cut, so the sketch is still the first.
    const json::Value& grid = shown.find("document")->find("features")->as_array()[0];
    EXPECT_EQ(grid.find("entities")->as_array().size(), kCutListItems);
    // The ranges are zero-based and inclusive: "0-99" is the first hundred items.
    EXPECT_EQ(grid.find("entitiesShown")->as_string(), "0-99 of " + std::to_string(lines));
    EXPECT_EQ(grid.find("dimensionsShown")->as_string(), "0-99 of 150");
    EXPECT_EQ(grid.find("constraints")->as_array().size(), 0u);
    EXPECT_EQ(shown.find("document")->find("features")->as_array()[1].find("distance")->as_string(), "t");
    const std::string& note = shown.find("documentNote")->as_string();
    // Both lists of the sketch were cut, so both are counted with their full lengths, under the
    // feature's id.
    EXPECT_NE(note.find("(grid.dimensions 150, grid.entities " + std::to_string(lines) + ")"), std::string::npos) << note;
    // The advice starts at 0, not at 100: paging reads the feature afresh instead of going on from
    // the cut answer.
    EXPECT_NE(note.find(R"(get_part {"model_id": "m1", "feature": "grid", "start": 0})"), std::string::npos) << note;

    // Pages: the first, one inside, the last and one past the end.
    struct Page {
      // One call and what it must show; `shown` is the text of the entitiesShown member.
      std::size_t start;
      std::size_t entities;
      std::string shown;
      std::string next;  // empty: the last page
    };
    const std::string n = std::to_string(lines);
    // A start need not be a multiple of the page size: 2500 shows 2500-3499 and points to 3500.
    // Starting at the last index leaves one item. Starting at the total is no error; it gives an
    // empty list that says so.
    const Page pages[] = {
        {0, 1000, "0-999 of " + n, R"("start": 1000})"},
        {2500, 1000, "2500-3499 of " + n, R"("start": 3500})"},
        {lines - 1, 1, std::to_string(lines - 1) + "-" + std::to_string(lines - 1) + " of " + n, ""},
        {lines, 0, "none of " + n + " (it starts past the end)", ""},
    };
    for (const Page& p : pages) {
      // Start 0 is left out of the call, so the first row also checks the default.
      const std::string args = R"({"model_id": "m1", "feature": "grid")" +
                               (p.start > 0 ? ", \"start\": " + std::to_string(p.start) : std::string()) + "}";
      const auto a = h.call(&get_part_tool, args);
      ASSERT_FALSE(a.is_error) << a.text;
      const json::Value page = json::parse(a.text).value();
      const json::Value& feature = *page.find("feature");
      EXPECT_EQ(feature.find("entities")->as_array().size(), p.entities) << args;
      EXPECT_EQ(feature.find("entitiesShown")->as_string(), p.shown) << args;
      if (p.entities > 0) {
        // The id proves that the slice begins at the requested item, which the count alone would
        // not. The empty page has no first item to look at.
        EXPECT_EQ(feature.find("entities")->as_array()[0].find("id")->as_string(), "l" + std::to_string(p.start));
      }
      // The status line comes with every page, including the one past the end.
      EXPECT_EQ(page.find("status")->as_string(), "grid (sketch) ok");
      const std::string& page_note = page.find("note")->as_string();
      // An empty `next` expects the closing sentence; otherwise the note must hold the start of
      // the following page.
      if (p.next.empty()) {
        EXPECT_NE(page_note.find("This is the last page."), std::string::npos) << page_note;
      } else {
        EXPECT_NE(page_note.find(p.next), std::string::npos) << page_note;
      }
    }
  }
}

TEST(GetPart, AFeatureIsReadWholeAndAMissingOneOrAStartAloneIsRefused) {
  ToolHarness h;
  h.script({{"get_document", result(large_part_reply(3, 0))}});
  // Blanks around the id are trimmed. Nothing in e1 is long, so the answer has no note and no
  // "Shown" members.
  const auto small = h.call(&get_part_tool, R"({"model_id": "m1", "feature": " e1 "})");
  EXPECT_EQ(small.text, "{\n  \"modelId\": \"m1\",\n  \"revision\": 4,\n  \"status\": \"e1 (extrude) ok\",\n"
                        "  \"feature\": {\n    \"id\": \"e1\",\n    \"type\": \"extrude\",\n    \"distance\": \"t\",\n"
                        "    \"sketch\": \"grid\"\n  }\n}");
  // The refusal lists the ids in document order. Only the beginning is compared, because more text
  // follows.
  const auto missing = h.call(&get_part_tool, R"({"model_id": "m1", "feature": "f9"})");
  EXPECT_TRUE(missing.is_error);
  EXPECT_TRUE(missing.text.starts_with(
      "Invalid arguments [bad_request]: part m1 has no feature \"f9\"; its features: grid, e1"))
      << missing.text;
  // The refusal repeats the start that was given, 10, in its example, so the reader need only add
  // the feature.
  const auto alone = h.call(&get_part_tool, R"({"model_id": "m1", "start": 10})");
  EXPECT_TRUE(alone.is_error);
  EXPECT_TRUE(alone.text.starts_with("Invalid arguments [bad_request]: `start` pages the lists of one feature: give "
                                     "`feature` too, e.g. {\"model_id\": \"m1\", \"feature\": \"s1\", \"start\": 10}"))
      << alone.text;
}

TEST(ApplyOperations, SendsOneStrictTransactionAndReports) {
  ToolHarness h;
  // Two replies, because a change first fetches the document to learn the state before it:
  // revision 7 there, 8 after the batch.
  h.script({{"get_document", result(R"({"document": {}, "report": {"revision": 7, "bodies": []}})")},
            {"apply_operations", result(R"({"document": {}, "report": {"revision": 8, "errors": 0}, "applied": 2})")}});
  const auto a = h.call(&apply_operations_tool,
                        R"({"model_id": "m1", "operations": [{"op": "rename_part", "name": "A"}, {"op": "set_rollback"}]})");
  // Exactly one apply_operations request carries both operations, under `ops` and with `strict`
  // set. set_rollback goes out without a `to`, as it was given.
  EXPECT_EQ(a.requests,
            (std::vector<std::string>{
                R"(get_document {"modelId":"m1"})",
                R"(apply_operations {"modelId":"m1","ops":[{"name":"A","op":"rename_part"},{"op":"set_rollback"}],"strict":true})"}));
  // Both replies describe a part without bodies, so the comparison of before and after reports no
  // change.
  EXPECT_EQ(a.text, "Applied 2 operation(s) on part m1: now at revision 8 (one undo step).\n"
                    "{\n  \"revision\": 8,\n  \"applied\": 2,\n  \"errors\": 0,\n  \"bodyCount\": 0,\n  \"parameters\": [],\n"
                    "  \"features\": [],\n  \"changes\": [\"no change in body sizes, volumes or face counts\"],\n"
                    "  \"bodies\": []\n}" + std::string(kNext));
}

TEST(ApplyOperations, DryRunLowerCasesTheLabelAndNamesTheRevisionKept) {
  ToolHarness h;
  h.script({{"get_document", result(R"({"report": {"revision": 7}})")},
            {"apply_operations", result(R"({"report": {"revision": 2.5, "errors": 3}})")}});
  // The camel-case names dryRun and requestId are accepted here, and so are operations written as
  // JSON text inside a string.
  const auto a = h.call(&apply_operations_tool,
                        R"({"model_id": "m1", "dryRun": true, "requestId": "r1",
                            "operations": "[{\"op\": \"add_feature\", \"feature\": {\"type\": \"box\"}}]"})");
  // The text was parsed before sending, so `ops` is a real array; the request id and the dry-run
  // flag go along with it.
  EXPECT_EQ(a.requests[1],
            R"(apply_operations {"dryRun":true,"modelId":"m1","ops":[{"feature":{"type":"box"},"op":"add_feature"}],"requestId":"r1","strict":true})");
  // Revision 7 comes from the fetched document; the 2.5 in the dry-run reply must not be quoted.
  // The three errors bring the warning, and the box without an id brings the note on assigned ids.
  // The cut at "\n{" leaves the JSON out.
  EXPECT_EQ(a.text.substr(0, a.text.find("\n{")),
            "Dry run OK: applied 1 operation(s) validated and the part regenerates. NOTHING was committed (part m1 is "
            "still at revision 7); call the tool again without dry_run to apply it. Would-be result:\n"
            "WARNING: 3 feature(s) report errors (marked ERROR below); later features are skipped and the bodies show "
            "the last good state.\nNote: some added features had no id, so Vantorel assigned one (see `features`). "
            "Give explicit ids next time so later operations can reference them.");
}

TEST(ApplyOperations, FailuresCarryTheNoteThatSaysWhetherThePartChanged) {
  struct Row {
    std::string_view name;
    std::map<std::string, testing::Scripted> replies;
    std::string_view arguments;
    std::string_view ending;
  };
  // Shared by all rows. A row's own arguments are put in front of it, so they have to end with a
  // comma.
  const std::string ops = R"("operations": [{"op": "delete_feature", "id": "f1"}])";
  // What the note may claim depends on where and how the call failed. A geometry error means a
  // rollback to revision 7, known from the first reply. The dry run scripts no second reply, since
  // it ends at the fetch. The two busy rows have the same code and differ only in message, yet
  // need different advice: wait for the other change, or for earlier calls to be answered.
  const Row rows[] = {
      {"rolled back",
       {{"get_document", result(R"({"report": {"revision": 7}})")},
        {"apply_operations", remote_error(R"({"code": "geometry", "message": "bad", "opIndex": 0})")}},
       "", "\nNothing was changed: the whole batch was rolled back (part m1 is still at revision 7). Fix the failing "
           "operation and send the corrected batch again (get_part shows the current document, modeling_reference "
           "the exact fields)."},
      {"dry run fails at the fetch",
       {{"get_document", remote_error(R"({"code": "not_found", "message": "no m1"})")}},
       R"("dry_run": true,)", "\nDry run failed; dry runs never change the part. Fix the failing operation and try again."},
      {"busy",
       {{"get_document", result("{}")}, {"apply_operations", remote_error(R"({"code": "busy", "message": "busy"})")}},
       "", "\nNothing was applied: another change to this model is still running. Wait for it with operation_status, "
           "check the model, then send your change again."},
      {"busy with requests in flight",
       {{"get_document", result("{}")},
        {"apply_operations",
         remote_error(R"({"code": "busy", "message": "Vantorel is holding as many requests as it takes at once (256 )"
                      R"(MiB of them in flight); this one was not read and nothing was done"})")}},
       "", "\nNothing was applied: Vantorel was holding as many large requests as it takes at once and did not read "
           "this one. Send your change again once earlier calls have been answered."},
      {"still running",
       {{"get_document", result("{}")},
        {"apply_operations", remote_error(R"({"code": "still_running", "message": "op-7 running"})")}},
       "", "(wait_seconds up to 120) to get committed / failed / cancelled and the revision."},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script(r.replies);
    const auto a = h.call(&apply_operations_tool, "{\"model_id\": \"m1\", " + std::string(r.arguments) + ops + "}");
    EXPECT_TRUE(a.is_error) << r.name;
    // Only the ending is compared: the error's own message and hint come before the note.
    EXPECT_TRUE(a.text.ends_with(r.ending)) << r.name << "\n" << a.text;
  }
}

// A shell whose walls meet is answered with its thickness against the
// part's smallest size, taken from the part as it stood before.
TEST(ApplyOperations, AShellTooThickSaysItsThicknessAgainstThePartsSize) {
  struct Row {
    std::string_view thickness;
    std::string_view said;  // empty: no such note
  };
  // The box measures 40 × 30 × 20 mm, so the smallest size is 20 and walls meet from 10 up. 30
  // exceeds the size itself and is worded with ">". 12 is below 20 but above 10, so it is set
  // "against" the size. "t" is an expression with no number to compare, so nothing is said.
  const Row rows[] = {
      {"30",
       "The shell's thickness 30 mm > the part's smallest size 20 mm (its box is 40 × 30 × 20 mm): "
       "walls "
       "from opposite sides meet once the thickness reaches half that size, so give a thickness "
       "under "
       "10 mm. Nothing was changed"},
      {"12", "The shell's thickness 12 mm against the part's smallest size 20 mm"},
      {"\"t\"", ""},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    // The bodies in this first reply supply the box, since the failed change brings none. The
    // error message below contains a bracket followed by a quote, which would end a plain raw
    // string, hence the R"x( delimiter.
    h.script(
        {{"get_document",
          result(
              R"({"report": {"revision": 3, "bodies": [{"bodyId": "b0", "bbox": {"min": [0, 0, 0], "max": [40, 30, 20]}}]}})")},
         {"apply_operations",
          remote_error(
              R"x({"code": "geometry", "opIndex": 0, "message": "feature 'sh': shell: the edge )x"
              R"x(from (0.00, 30.00, 0.00) to (0.00, 0.00, 0.00) collapses (use a smaller )x"
              R"x(thickness, or open different faces)"})x")}});
    // The thickness is pasted in as raw JSON, so 30 becomes a number and the quoted t a string.
    const auto a = h.call(
        &apply_operations_tool,
        R"({"model_id": "m1", "operations": [{"op": "add_feature", "feature": {"id": "sh", "type": "shell", "thickness": )" +
            std::string(r.thickness) + "}}]}");
    EXPECT_TRUE(a.is_error);
    if (r.said.empty())
      EXPECT_EQ(a.text.find("The shell's thickness"), std::string::npos) << a.text;
    else
      EXPECT_NE(a.text.find(r.said), std::string::npos) << a.text;
  }
}

TEST(ApplyOperations, TimeOutAndLostConnectionAreNeverCalledRolledBack) {
  {
    // A limit of 150 ms keeps the test short, while the answer still speaks of 180 s. The fetch is
    // answered and the change is not, so the failure falls where the outcome is unknown.
    ToolHarness h(std::chrono::milliseconds(150));
    h.script({{"get_document", result("{}")}, {"apply_operations", silence()}});
    // A single operation object is accepted in place of an array.
    const auto a = h.call(&apply_operations_tool, R"({"model_id": "m1", "operations": {"op": "set_rollback"}})");
    EXPECT_TRUE(a.text.starts_with("Error [timeout]: Vantorel did not answer `apply_operations` within 180 s")) << a.text;
    EXPECT_TRUE(a.text.ends_with("look for it in the busy list before opening it again).")) << a.text;
  }
  {
    ToolHarness h;
    h.script({{"get_document", result("{}")}, {"apply_operations", silence()}});
    // Here the connection goes away while the change is unanswered. The error differs from a
    // timeout, but the outcome is just as open, so the reader is sent to check the revision before
    // trying again.
    const auto a = h.call_and_drop(&apply_operations_tool, R"({"model_id": "m1", "operations": {"op": "set_rollback"}})",
                                   std::chrono::milliseconds(300));
    EXPECT_TRUE(a.text.starts_with("Error [connection_lost]")) << a.text;
    EXPECT_TRUE(a.text.ends_with(
        "\nThe change may or may not have been applied. Call get_part and check the revision before retrying."));
  }
}

TEST(ApplyOperations, LocalRefusalsSendNothing) {
  ToolHarness h;
  // Nothing is scripted because no request is expected.
  h.script({});
  // An empty list can be read as arguments and is turned down afterwards, giving an error answer
  // with a note. The missing member below fails in reading and gives a refusal without one.
  const auto a = h.call(&apply_operations_tool, R"({"model_id": "m1", "operations": []})");
  EXPECT_TRUE(a.requests.empty());
  EXPECT_EQ(a.text, "Invalid arguments [bad_request]: `operations` is empty; send at least one operation\n"
                    "Nothing was sent to Vantorel; the part is unchanged. Fix the arguments and retry.");
  EXPECT_EQ(*h.call(&apply_operations_tool, R"({"model_id": "m1"})").refusal,
            "failed to deserialize parameters: missing field `operations`");
}

TEST(SetParameters, SendsByteOrderedOperationsUnderOneLabel) {
  ToolHarness h;
  h.script({{"get_document", result("{}")}, {"apply_operations", result(R"({"report": {"revision": 4}})")}});
  // The names come out of order on purpose. In byte order capitals precede small letters, and "_"
  // precedes "i", so Width is first and w_2 stands before width.
  const auto a = h.call(&set_parameters_tool,
                        R"({"model_id": "m1", "values": {"width": 120, "hole_d": "m6_clear + 0.2", "Width": 1e15,
                            "w_2": 2.5, "n": -0.0, "big": 9007199254740993, "s": "5"}})");
  ASSERT_EQ(a.requests.size(), 2u);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is sent as ...992. Negative
  // zero keeps its sign, and "5" stays a string because it was given as one.
  EXPECT_EQ(a.requests[1],
            R"(apply_operations {"modelId":"m1","ops":[)"
            R"({"name":"Width","op":"set_parameter","value":1000000000000000.0},)"
            R"({"name":"big","op":"set_parameter","value":9007199254740992.0},)"
            R"({"name":"hole_d","op":"set_parameter","value":"m6_clear + 0.2"},)"
            R"({"name":"n","op":"set_parameter","value":-0.0},)"
            R"({"name":"s","op":"set_parameter","value":"5"},)"
            R"({"name":"w_2","op":"set_parameter","value":2.5},)"
            R"({"name":"width","op":"set_parameter","value":120.0}],"strict":true})");
  // The label differs from the wire: -0.0 reads 0 and 120.0 reads 120. At 1e15 the value is no
  // longer below the limit for integer labels, yet it must still be written out in digits and not
  // with an exponent.
  EXPECT_EQ(a.text.substr(0, a.text.find('\n')),
            "Set Width = 1000000000000000, big = 9007199254740992, hole_d = \"m6_clear + 0.2\", n = 0, s = \"5\", "
            "w_2 = 2.5, width = 120 on part m1: now at revision 4 (one undo step).");
}

TEST(SetParameters, ChecksNamesThenValuesInOrderAndSendsNothingOnRefusal) {
  struct Row {
    std::string_view values;
    std::string_view message;
  };
  // In the second row both entries are bad and "b x" is given first, but "a" sorts before it, so
  // its blank value is what gets reported. Names are not trimmed, and a letter outside ASCII is
  // refused.
  const Row rows[] = {
      {"{}", "`values` is empty; give at least one parameter, e.g. {\"width\": 120}"},
      {R"({"b x": 1, "a": "  "})", "value of \"a\" is an empty expression"},
      {R"({" w": 1})", "parameter name \" w\" is invalid; use letters, digits and _ and start with a letter or _"},
      {R"({"2w": 1})", "parameter name \"2w\" is invalid; use letters, digits and _ and start with a letter or _"},
      {R"({"wé": 1})", "parameter name \"wé\" is invalid; use letters, digits and _ and start with a letter or _"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({});
    const auto a = h.call(&set_parameters_tool, "{\"model_id\": \"m1\", \"values\": " + std::string(r.values) + "}");
    EXPECT_TRUE(a.requests.empty()) << r.values;
    EXPECT_EQ(a.text, "Invalid arguments [bad_request]: " + std::string(r.message) +
                          "\nNothing was sent to Vantorel; the part is unchanged. Fix the arguments and retry.");
  }
  ToolHarness h;
  // A value of no fitting kind is named by its path, after the names before it were read.
  const std::pair<std::string_view, std::string_view> misfits[] = {
      {R"({"a": null})", "values.a: invalid type: null"},
      {R"({"a": 1, "b": {"expr": "a/2"}})", "values.b: invalid type: map"},
      {R"({"w": "a/2", "d": [5]})", "values.d: invalid type: sequence"},
      {R"({"z": 3.5, "y": false})", "values.y: invalid type: boolean `false`"},
  };
  // These values fail while the arguments are read, so they are found in `refusal` and carry no
  // note about the part.
  for (const auto& [values, found] : misfits) {
    EXPECT_EQ(*h.call(&set_parameters_tool, "{\"model_id\": \"m1\", \"values\": " + std::string(values) + "}").refusal,
              "failed to deserialize parameters: " + std::string(found) +
                  ", expected a number or an expression text (e.g. 80 or \"width/2\")")
        << values;
  }
  // Both required fields are missing, and model_id is the one named.
  EXPECT_EQ(*h.call(&set_parameters_tool, "{}").refusal, "failed to deserialize parameters: missing field `model_id`");
}

TEST(SavePart, ProbesTheKindFitsTheExtensionAndReportsTheSave) {
  struct Row {
    std::string_view kind_reply;
    std::string_view path;
    std::string_view sent;  // empty: nothing saved
    std::string_view answer;
  };
  // The kind from the first reply decides the extension. A path without one gets .vtpt or .vtdrw;
  // .VTASM is recognized in capitals and kept as written. The first path also loses its outer
  // blanks and quotes. A drawing may not be saved as .vtpt, and a relative path is refused even
  // when the kind is unknown.
  const Row rows[] = {
      {R"({"kind": "part"})", " \"/p/bracket\" ", "/p/bracket.vtpt",
       "Saved part m1 to /p/bracket.vtpt (revision 3, 912 bytes). It keeps all parameters and features; reopen it "
       "with open_step_file, which opens .vtpt parts too."},
      {R"({"kind": "assembly"})", "/a/frame.VTASM", "/a/frame.VTASM",
       "Saved assembly m1 to /a/frame.VTASM (revision 3, 912 bytes). It keeps its components, mates and parameters; "
       "reopen it with open_step_file, which opens .vtasm assemblies too."},
      {R"({"kind": "drawing"})", "/d/sheet", "/d/sheet.vtdrw",
       "Saved drawing m1 to /d/sheet.vtdrw (revision 3, 912 bytes) (it refers to its part file); reopen it with "
       "open_step_file, which opens .vtdrw drawings too."},
      {R"({"kind": "drawing"})", "/d/sheet.vtpt", "",
       "Invalid arguments [bad_request]: this model is a drawing: save_part writes Vantorel drawing files, so the "
       "path must end in .vtdrw (got .vtpt). Use export_drawing for PDF, DXF or SVG."},
      {"null", "p/bracket", "",
       "Invalid arguments [bad_request]: path must be absolute (got \"p/bracket\"). Ask the user for the full path of "
       "the file."},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"get_model", result(std::string(r.kind_reply))},
              {"save_part", result(R"({"revision": 3, "bytes": 912, "sha256": 7})")}});
    // Written through to_text because the first path contains quotes, which must be escaped to
    // keep the arguments valid JSON.
    const auto a = h.call(&save_part_tool, "{\"model_id\": \"m1\", \"path\": " +
                                               base::json::to_text(base::json::Value(std::string(r.path))) + "}");
    EXPECT_EQ(a.text, r.answer) << r.path;
    if (r.sent.empty()) {
      // Even a refused path costs one request: the kind is asked for before the path is judged.
      EXPECT_EQ(a.requests.size(), 1u) << r.path;
    } else {
      ASSERT_EQ(a.requests.size(), 2u);
      EXPECT_EQ(a.requests[1], R"(save_part {"modelId":"m1","path":")" + std::string(r.sent) + "\"}");
    }
  }
}

// When the kind cannot be learned, the model is called a part and the save goes ahead, with the
// .VtAsm path left as it is. The null reply has no revision or size, so the answer leaves out the
// bracket that would give them.
TEST(SavePart, AFailedProbeIsSilentAndTheSaveErrorAnswers) {
  ToolHarness h;
  h.script({{"get_model", remote_error(R"({"code": "not_found", "message": "no m1"})")},
            {"save_part", result("null")}});
  EXPECT_EQ(h.call(&save_part_tool, R"({"model_id": "m1", "path": "/p/a.VtAsm"})").text,
            "Saved part m1 to /p/a.VtAsm. It keeps all parameters and features; reopen it with open_step_file, which "
            "opens .vtpt parts too.");
}

// A save refused because the file is another open model's: the answer
// carries the shell's sentence and says the file is taken, never the advice
// on malformed arguments or modeling operations.
TEST(SavePart, ARefusedSaveSaysTheFileIsTakenNotThatTheArgumentsAreWrong) {
  struct Row {
    std::string_view error;
    std::string_view answer;
  };
  // The first message says whose file it is, so the hint must not blame the arguments. The second
  // has another code and gets the general hint on paths and ids. In both, the message is repeated
  // word for word.
  const Row rows[] = {
      {R"({"code": "bad_request", "message": "cannot save to /p/b.vtpt: it is the file of the open part \"B\"; save under another name, or close \"B\" first"})",
       "Vantorel error [bad_request]: cannot save to /p/b.vtpt: it is the file of the open part "
       "\"B\"; save under "
       "another name, or close \"B\" first\nHint: The arguments are right: that file belongs to "
       "another model open "
       "in Vantorel. Save under another path, or ask the user to close that model first; retrying "
       "the same path "
       "cannot help."},
      {R"({"code": "not_found", "message": "no open model with id 'm9'"})",
       "Vantorel error [not_found]: no open model with id 'm9'\nHint: Check the path or id. For "
       "files use an absolute "
       "path that exists; for models call list_models to get valid model ids."},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"get_model", result(R"({"kind": "part"})")}, {"save_part", remote_error(std::string(r.error))}});
    const auto a = h.call(&save_part_tool, R"({"model_id": "m1", "path": "/p/b.vtpt"})");
    EXPECT_EQ(a.text, r.answer);
    // This phrase belongs to the advice on modeling operations, which would mislead after a failed
    // save.
    EXPECT_EQ(a.text.find("An operation is malformed"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
