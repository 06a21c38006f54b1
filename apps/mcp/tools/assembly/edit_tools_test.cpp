/*
 * Drives the three handlers through a ToolHarness that is scripted with the desktop's replies,
 * then compares the requests sent and the text answered. Successful edits, failed edits, creation
 * and reading each have their own test. Most expectations are exact strings, so a change of
 * wording, key order or number format in the answers shows up here.
 */
#include "apps/mcp/tools/assembly/edit_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// The closing advice that follows the JSON of a successful edit, kept apart because several rows
// end with it.
constexpr std::string_view kNext =
    "\nNext: check solve.status / dof and every mate's status, then render_views to look at the assembly; "
    "check_interference and assembly_bom verify it.";
// What the summary looks like when the reply has neither a document nor a report: zero errors,
// empty lists and a null solve, with no revision line at all.
constexpr std::string_view kEmptySummary =
    "{\n  \"errors\": 0,\n  \"components\": [],\n  \"mates\": [],\n  \"solve\": null\n}";

// Besides the answer, the rows cover the forms the operations may arrive in: a JSON string holding
// a list, a single object that is wrapped into a list, and a plain list. The second row also uses
// the other spellings modelId, ops, dryRun and requestId.
TEST(ApplyAssemblyOperations, SendsOneStrictBatchAndTellsTheOutcome) {
  struct Row {
    std::string_view arguments;
    std::string_view reply;
    std::string_view request;
    std::string text;
  };
  // An empty `request` or `text` means that part is not compared. The second row leaves its text
  // out and checks only that the request carries dryRun and requestId; the fourth shows that a
  // reply that is no object still gives a full answer.
  const Row rows[] = {
      {R"({"model_id": "a1", "operations": "[{\"op\": \"rebuild\"}]"})", R"({"report": {"revision": 4}})",
       R"(apply_assembly_operations {"modelId":"a1","ops":[{"op":"rebuild"}],"strict":true})",
       "Applied 1 operation(s) on assembly a1: now at revision 4 (one undo step).\n{\n  \"revision\": 4,\n"
       "  \"errors\": 0,\n  \"components\": [],\n  \"mates\": [],\n  \"solve\": null\n}" + std::string(kNext)},
      {R"({"modelId": "a1", "ops": {"op": "rebuild", "x": 1}, "dryRun": true, "requestId": "r1"})",
       R"({"committed": true, "report": {"solve": {"message": "fully constrained"}}})",
       R"(apply_assembly_operations {"dryRun":true,"modelId":"a1","ops":[{"op":"rebuild","x":1}],"requestId":"r1","strict":true})",
       ""},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}, {"op": "rebuild"}], "dry_run": false})",
       R"({"committed": false})", "",
       "Applied 2 operation(s) on assembly a1: nothing changed.\n" + std::string(kEmptySummary) + std::string(kNext)},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}]})", "7", "",
       "Applied 1 operation(s) on assembly a1: now at revision ? (one undo step).\n" + std::string(kEmptySummary) +
           std::string(kNext)},
  };
  // A new harness for each row keeps the script of one row from serving another.
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"apply_assembly_operations", result(std::string(r.reply))}});
    const auto a = h.call(&apply_assembly_operations_tool, r.arguments);
    EXPECT_FALSE(a.is_error) << a.text;
    if (!r.request.empty()) {
      EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    }
    if (!r.text.empty()) {
      EXPECT_EQ(a.text, r.text) << r.arguments;
    }
  }
  // The reply says committed is false, yet the text must be the dry run wording and not "nothing
  // changed", which pins the order of the tests in edit_answer. The solver message has to come
  // between the heading and the JSON.
  ToolHarness h;
  h.script({{"apply_assembly_operations", result(R"({"committed": false, "report": {"solve": {"message": "ok"}}})")}});
  EXPECT_TRUE(h.call(&apply_assembly_operations_tool, R"({"model_id": "a1", "operations": [{"op": "rebuild"}], "dry_run": true})")
                  .text.starts_with("Dry run OK: 1 operation(s) validated and the assembly solves. NOTHING was "
                                    "committed; call again without dry_run to apply. Would-be result:\nSolver: ok\n{"));
}

// Someone who gets an error needs to know whether the model changed, so the rows compare the end
// of the text, where the note stands. `sent` tells whether a request may have gone out: the empty
// batch is stopped locally and must leave no request behind.
TEST(ApplyAssemblyOperations, FailuresCarryTheNoteOnWhetherAnythingChanged) {
  struct Row {
    std::string_view arguments;
    testing::Scripted reply;
    std::string_view ending;
    bool sent;
  };
  // The replies differ mainly in their error code, and the code decides the note: busy says
  // nothing was applied, still_running points to the operation's outcome, not_found tells of a
  // rollback of the whole batch. With dry_run set, the note says instead that dry runs never
  // change the assembly. In the not_found row, opIndex 0 and featureId c9 become "operations[0],
  // feature "c9"".
  const Row rows[] = {
      {R"({"model_id": "a1", "operations": []})", result("{}"),
       "Invalid arguments [bad_request]: `operations` is empty; send at least one operation\nNothing was sent to "
       "Vantorel; the assembly is unchanged. Fix the arguments and retry.",
       false},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}]})",
       remote_error(R"({"code": "busy", "message": "model a1 is busy"})"),
       "\nNothing was applied: another change to this model is still running. Wait for it with operation_status, "
       "check the model, then send your change again.",
       true},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}]})",
       remote_error(R"j({"code": "still_running", "message": "x (operation op2, 180 s so far)"})j"),
       "get committed / failed / cancelled and the revision.", true},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}]})",
       remote_error(R"({"code": "not_found", "message": "no component c9", "opIndex": 0, "featureId": "c9"})"),
       "Vantorel error [not_found]: no component c9\nFailed at: operations[0], feature \"c9\"\nHint: No such model, "
       "feature or body. Call list_models for model ids and get_part for feature and body ids; never guess ids.\n"
       "Nothing was changed: the whole batch was rolled back (assembly a1). Fix the operation named by opIndex / the "
       "mate or component named by featureId and resend the batch (get_assembly shows the current state).",
       true},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}], "dry_run": true})",
       remote_error(R"({"code": "bad_request", "message": "x"})"),
       "\nDry run failed; dry runs never change the assembly.", true},
      {R"({"model_id": "a1", "operations": [{"op": "rebuild"}]})", silence(),
       "(a file that was being opened keeps opening: look for it in the busy list before opening it again).", true},
  };
  for (const Row& r : rows) {
    // The last row is scripted with silence, so no reply ever comes for it; the harness gets a
    // short time of 100 milliseconds.
    ToolHarness h(std::chrono::milliseconds(100));
    h.script({{"apply_assembly_operations", r.reply}});
    const auto a = h.call(&apply_assembly_operations_tool, r.arguments);
    EXPECT_TRUE(a.is_error) << r.arguments;
    EXPECT_TRUE(a.text.ends_with(r.ending)) << a.text;
    // The count proves both sides: one request and no repeat when the batch is sent, none when the
    // local check fails.
    EXPECT_EQ(a.requests.size(), r.sent ? 1u : 0u) << r.arguments;
  }
  // Here the call is dropped while the desktop is silent. The outcome is then unknown, so the text
  // must neither claim a rollback nor a success, and sends the reader to the revision.
  ToolHarness h;
  h.script({{"apply_assembly_operations", silence()}});
  const auto lost = h.call_and_drop(&apply_assembly_operations_tool,
                                    R"({"model_id": "a1", "operations": [{"op": "rebuild"}]})",
                                    std::chrono::milliseconds(100));
  EXPECT_TRUE(lost.text.ends_with(
      "\nThe change may or may not have been applied. Call get_assembly and check the revision before retrying."))
      << lost.text;
  // model_id and modelId name the same field, so giving both is a duplicate even when the values
  // agree. The refusal comes from reading the arguments, ahead of the check that would reject the
  // empty list.
  EXPECT_EQ(*h.call(&apply_assembly_operations_tool, R"({"model_id": "a", "modelId": "a", "operations": []})").refusal,
            "failed to deserialize parameters: duplicate field `model_id`");
}

// A missing name, a null name and a name of spaces must all send an empty object.
TEST(NewAssembly, SendsTheTrimmedNameAndNamesTheNewModel) {
  struct Row {
    std::string_view arguments;
    std::string_view reply;
    std::string_view request;
    std::string_view text;
  };
  // The second row's reply has no modelId, so "?" appears in the sentence, in the hint and in the
  // JSON. The third row sends " Gearbox " and expects the spaces at both ends to be gone; its
  // answer text is not compared.
  const Row rows[] = {
      {"{}", R"({"modelId": "a2"})", "new_assembly {}",
       "Created assembly a2; it is open in the user's Vantorel window. Next: add components and mates with "
       "apply_assembly_operations (model_id \"a2\").\n{\n  \"modelId\": \"a2\",\n  \"errors\": 0,\n"
       "  \"components\": [],\n  \"mates\": [],\n  \"solve\": null\n}"},
      {R"({"name": "   "})", "{}", "new_assembly {}",
       "Created assembly ?; it is open in the user's Vantorel window. Next: add components and mates with "
       "apply_assembly_operations (model_id \"?\").\n{\n  \"modelId\": \"?\",\n  \"errors\": 0,\n"
       "  \"components\": [],\n  \"mates\": [],\n  \"solve\": null\n}"},
      {R"({"name": " Gearbox "})", R"({"modelId": "a3", "document": {"name": "Gearbox"}})",
       R"(new_assembly {"name":"Gearbox"})", ""},
      {R"({"name": null})", "{}", "new_assembly {}", ""},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"new_assembly", result(std::string(r.reply))}});
    const auto a = h.call(&new_assembly_tool, r.arguments);
    EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    if (!r.text.empty()) {
      EXPECT_EQ(a.text, r.text);
    }
  }
}

// The order matters to this test: modelId opens the JSON and the document closes it. The value
// 1.234567 must come through with all its digits, as the document is shown unrounded.
TEST(GetAssembly, ShowsTheSummaryThenTheWholeDocument) {
  ToolHarness h;
  h.script({{"get_assembly", result(R"({"document": {"name": "G", "extra": 1.234567}, "report": {"revision": 3}})")}});
  const auto a = h.call(&get_assembly_tool, R"({"modelId": "a1"})");
  EXPECT_EQ(a.requests, std::vector<std::string>{R"(get_assembly {"modelId":"a1"})"});
  EXPECT_TRUE(a.text.starts_with("{\n  \"modelId\": \"a1\",\n")) << a.text;
  EXPECT_TRUE(a.text.ends_with("  \"document\": {\n    \"name\": \"G\",\n    \"extra\": 1.234567\n  }\n}")) << a.text;
  // The same harness is scripted again for each further call. A reply without a document still has
  // to show the key, with null as its value.
  h.script({{"get_assembly", result("{}")}});
  EXPECT_TRUE(h.call(&get_assembly_tool, R"({"model_id": "a1"})").text.ends_with("  \"document\": null\n}"));
  // A failed read ends with the general hint for not_found, with no note about a rollback, since
  // reading changes nothing.
  h.script({{"get_assembly", remote_error(R"({"code": "not_found", "message": "no model a9"})")}});
  const auto e = h.call(&get_assembly_tool, R"({"model_id": "a9"})");
  EXPECT_TRUE(e.is_error);
  EXPECT_TRUE(e.text.ends_with("never guess ids.")) << e.text;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
