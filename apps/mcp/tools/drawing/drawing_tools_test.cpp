/*
 * Runs the four drawing tools against a harness that plays the desktop: a reply is scripted for a
 * method, the tool is called with JSON arguments, and the requests it sent are compared with its
 * answer. Most tests are tables passed to run_rows, which gives every row a fresh harness. Three
 * outcomes are told apart: a refusal when the arguments do not parse, an error answered without
 * sending anything, and an answer built from the desktop's reply. Requests and answers are
 * compared as exact text, so changes to key order, default values or wording show up here.
 */
#include "apps/mcp/tools/drawing/drawing_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// The default reply for run_rows. Its id d7 differs from the d1 that the rows pass in, so a
// headline shows where its id came from: "Created drawing d7" reads the reply, "drawing d1"
// repeats the argument.
constexpr std::string_view kDrawing = R"({"modelId": "d7", "revision": 4, "committed": true,
  "document": {"name": "Block drawing", "views": [{"id": "v1", "type": "front"}]}})";

// The drawing summary of kDrawing, as every drawing tool shows it.
constexpr std::string_view kSummary =
    "{\n  \"modelId\": \"d7\",\n  \"name\": \"Block drawing\",\n  \"revision\": 4,\n  \"warnings\": null,\n"
    "  \"annotations\": null,\n  \"dimensions\": [],\n  \"sheet\": {\n    \"size\": null,\n    \"heightMm\": null,\n"
    "    \"orientation\": null,\n    \"projection\": null,\n    \"scale\": \"1:1\",\n    \"widthMm\": null\n  },\n"
    "  \"sourceKind\": null,\n  \"sourceModelId\": null,\n  \"titleBlock\": null,\n  \"unsavedChanges\": null,\n"
    "  \"views\": [\n    {\n      \"id\": \"v1\",\n      \"type\": \"front\",\n      \"position\": null,\n"
    "      \"scale\": \"1:1\",\n      \"sheet\": \"s1\"\n    }\n  ]\n}";

// The request is written as the method name, a space and compact JSON with its keys in
// alphabetical order, whatever order the arguments had. For a refusal only `text` counts; the two
// flags are not looked at.
struct Row {
  std::string_view arguments;
  std::string request;  // empty: nothing sent
  std::string text;     // the whole answer, or its first line when `first_line`
  bool is_error = false;
  bool first_line = false;
};

// Every row gets the same scripted reply, including rows that expect no request, so rows needing
// another reply go into a separate call.
void run_rows(testing::ToolBody tool, std::string_view method, const std::vector<Row>& rows,
              testing::Scripted reply = result(std::string(kDrawing))) {
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{std::string(method), reply}});
    const auto a = h.call(tool, r.arguments);
    // Arguments that fail to parse come back as a refusal instead of an answer, and nothing may
    // have been sent by then. The remaining checks concern answers, so the row ends here.
    if (a.refusal) {
      EXPECT_EQ(*a.refusal, r.text) << r.arguments;
      EXPECT_TRUE(a.requests.empty());
      continue;
    }
    // An empty `request` has to become an empty list; a list holding one empty string would never
    // match "nothing sent".
    EXPECT_EQ(a.requests, r.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.request})
        << r.arguments;
    // Without a newline, find gives npos and substr keeps the whole text, so one-line answers also
    // work with `first_line`.
    EXPECT_EQ(r.first_line ? a.text.substr(0, a.text.find('\n')) : a.text, r.text) << r.arguments;
    EXPECT_EQ(a.is_error, r.is_error) << r.arguments;
  }
}

// The id is forwarded untouched, with its spaces or even empty, and the edge flag never reaches
// the request. Both spellings of a field fill the same slot: giving model_id and modelId together
// is a duplicate, reported under the snake_case name.
TEST(GetDrawing, SendsTheIdAsGivenAndAnswersTheSummaryAlone) {
  run_rows(&get_drawing_tool, "get_drawing",
           {
               {R"({"modelId": " d1 ", "allEdges": true})", R"(get_drawing {"modelId":" d1 "})", std::string(kSummary)},
               {R"({"model_id": "", "all_edges": null})", R"(get_drawing {"modelId":""})", std::string(kSummary)},
               {R"({"model_id": "d1", "modelId": "d2"})", "", "failed to deserialize parameters: duplicate field `model_id`"},
               {R"({"model_id": "d1", "all_edges": "yes"})", "",
                "failed to deserialize parameters: invalid type: string \"yes\", expected a boolean"},
           });
  // A desktop error is still an answer, not a refusal: the request was sent, and the text joins
  // the error's code and message with a hint.
  run_rows(&get_drawing_tool, "get_drawing",
           {{R"({"model_id": "p1"})", R"(get_drawing {"modelId":"p1"})",
             "Vantorel error [unsupported]: p1 is a part, not a drawing\nHint: This model is not an editable part (e.g. "
             "an imported STEP file), or the feature is not supported. Create a part with new_part, or check "
             "modeling_reference.",
             true}},
           remote_error(R"({"code": "unsupported", "message": "p1 is a part, not a drawing"})"));
}

// HOME is set first because a row below expects "~/Desktop" to resolve beneath it.
TEST(NewDrawing, SendsTheSourceAndOnlyTheGivenOptions) {
  ::setenv("HOME", "/home/someone", 1);
  const std::string created =
      "Created drawing d7; it is open in the user's Vantorel window. Check the dimension values and warnings below, "
      "refine with apply_drawing_operations (model_id \"d7\"), then export_drawing (PDF/DXF) if the user wants a file.";
  const std::string required =
      "Invalid arguments [bad_request]: `source` is required: the modelId of an open part / assembly / STEP model, or "
      "an absolute .vtpt, .vtasm or .step path";
  // `autoDimension` is sent even when not given, as true; other options appear only when they
  // carry something, so a null scale and a blank name vanish while an empty `views` or
  // `title_block` is kept. A source is trimmed and unquoted. One without a slash, such as
  // "bracket.vtpt", passes through as it is, but "models/bracket.vtpt" is refused as a relative
  // path. A view may be "iso" or {"iso": null}, and a scale keeps its type, "1:2" or 0.5.
  // `sheetSize`, unlike `sheet_size`, adds no sheet to the request. Enum values are
  // case-sensitive.
  run_rows(&new_drawing_tool, "new_drawing",
           {
               {R"({"source": "  part-3  "})", R"(new_drawing {"autoDimension":true,"source":"part-3"})",
                created + "\n" + std::string(kSummary)},
               {R"({"modelId": "bracket.vtpt", "auto_dimension": false, "bom_table": false, "balloons": true})",
                R"(new_drawing {"autoDimension":false,"balloons":true,"bomTable":false,"source":"bracket.vtpt"})",
                created, false, true},
               {R"({"source": "/Users/someone/bracket.vtpt", "views": ["iso", {"iso": null}, "front"], "sheet_size": "A3",
                   "projection": "third-angle", "scale": "1:2", "title_block": {}, "name": " Bracket sheet "})",
                R"(new_drawing {"autoDimension":true,"name":"Bracket sheet","sheet":{"projection":"third-angle","scale":"1:2","size":"A3"},"source":"/Users/someone/bracket.vtpt","titleBlock":{},"views":["iso","iso","front"]})",
                created, false, true},
               {R"({"source": "\"~/Desktop/bracket.step\"", "views": [], "scale": null, "sheetSize": "A3", "name": "  "})",
                R"(new_drawing {"autoDimension":true,"source":"/home/someone/Desktop/bracket.step","views":[]})", created,
                false, true},
               {R"({"source": "m1", "scale": 0.5, "orientation": "portrait"})",
                R"(new_drawing {"autoDimension":true,"sheet":{"orientation":"portrait","scale":0.5},"source":"m1"})",
                created, false, true},
               {R"({"source": "   "})", "", required, true},
               {R"({"source": "models/bracket.vtpt"})", "",
                "Invalid arguments [bad_request]: path must be absolute (got \"models/bracket.vtpt\"). Ask the user for "
                "the full path of the file.",
                true},
               {R"({"source": "a", "modelId": "b"})", "", "failed to deserialize parameters: duplicate field `source`"},
               {R"({"source": "m1", "sheet_size": "a4"})", "",
                "failed to deserialize parameters: unknown variant `a4`, expected one of `A4`, `A3`, `A2`, `A1`, `A0`, "
                "`Letter`, `Tabloid`"},
               {R"({"source": "m1", "orientation": "Portrait"})", "",
                "failed to deserialize parameters: unknown variant `Portrait`, expected `landscape` or `portrait`"},
               {R"({"source": "m1", "views": ["front", 3]})", "",
                "failed to deserialize parameters: views[1]: invalid type: integer `3`, expected string or map"},
               {R"({"source": "m1", "views": ["top", "side"]})", "",
                "failed to deserialize parameters: views[1]: unknown variant `side`, expected one of `front`, `back`, "
                "`left`, `right`, `top`, `bottom`, `iso`"},
               {R"({"source": "m1", "views": "front"})", "",
                "failed to deserialize parameters: views: invalid type: string \"front\", expected a sequence"},
           });
  // A reply that is no object has no id to show; the headline then puts "?" in both places and the
  // call still counts as a success.
  run_rows(&new_drawing_tool, "new_drawing",
           {{R"({"source": "m1"})", R"(new_drawing {"autoDimension":true,"source":"m1"})",
             "Created drawing ?; it is open in the user's Vantorel window. Check the dimension values and warnings "
             "below, refine with apply_drawing_operations (model_id \"?\"), then export_drawing (PDF/DXF) if the user "
             "wants a file.",
             false, true}},
           result("[]"));
}

TEST(ApplyDrawingOperations, HeadlinesAndNotes) {
  // The same two operations as given and as sent: the list keeps its order, and only the keys
  // inside each operation are sorted.
  const std::string two = R"([{"op": "remove_view", "id": "v3"}, {"op": "rename_drawing", "name": "X"}])";
  const std::string sent_two = R"([{"id":"v3","op":"remove_view"},{"name":"X","op":"rename_drawing"}])";
  // The operations' fields are not checked before sending: a bare {"op": "add_view"} goes out as
  // it is. The dry-run headline follows the argument, since this reply says committed is true, and
  // an explicit false is left out of the request. Parsing comes before the empty-list check, so an
  // empty list with dry_run "yes" is refused for its type, not reported as empty.
  run_rows(&apply_drawing_operations_tool, "apply_drawing_operations",
           {
               {R"({"model_id": "d1", "operations": )" + two + "}",
                R"(apply_drawing_operations {"modelId":"d1","ops":)" + sent_two + "}",
                "Applied 2 operation(s) to drawing d1: now at revision 4 (one undo step).\n" + std::string(kSummary)},
               {R"({"modelId": "d1", "ops": )" + two + R"(, "dryRun": true, "requestId": "r-1"})",
                R"(apply_drawing_operations {"dryRun":true,"modelId":"d1","ops":)" + sent_two + R"(,"requestId":"r-1"})",
                "Dry run OK: 2 operation(s) validated; NOTHING was committed.", false, true},
               {R"({"model_id": "d1", "operations": [{"op": "add_view"}], "dry_run": false})",
                R"(apply_drawing_operations {"modelId":"d1","ops":[{"op":"add_view"}]})",
                "Applied 1 operation(s) to drawing d1: now at revision 4 (one undo step).", false, true},
               {R"({"model_id": "d1", "operations": []})", "",
                "Invalid arguments [bad_request]: `operations` is empty\nNothing was sent to Vantorel; the drawing is "
                "unchanged.",
                true},
               {R"({"model_id": "d1", "ops": [], "operations": []})", "",
                "failed to deserialize parameters: duplicate field `operations`"},
               {R"({"operations": []})", "", "failed to deserialize parameters: missing field `model_id`"},
               {R"({"model_id": "d1", "operations": [], "dry_run": "yes"})", "",
                "failed to deserialize parameters: invalid type: string \"yes\", expected a boolean"},
           });
  // `committed` alone decides between the two headlines: false with revision 9 still reads as no
  // change, and so does a null reply. The revision is printed as JSON, so a missing one shows as
  // null and the string "7" keeps its quotes.
  const struct {
    std::string_view reply;
    std::string_view headline;
  } replies[] = {{R"({"committed": true})", "Applied 1 operation(s) to drawing d1: now at revision null (one undo step)."},
                 {R"({"committed": true, "revision": "7"})",
                  "Applied 1 operation(s) to drawing d1: now at revision \"7\" (one undo step)."},
                 {R"({"committed": false, "revision": 9})", "The operations changed nothing."},
                 {"null", "The operations changed nothing."}};
  for (const auto& r : replies) {
    run_rows(&apply_drawing_operations_tool, "apply_drawing_operations",
             {{R"({"model_id": "d1", "operations": [{"op": "auto_dimension"}]})",
               R"(apply_drawing_operations {"modelId":"d1","ops":[{"op":"auto_dimension"}]})", std::string(r.headline),
               false, true}},
             result(std::string(r.reply)));
  }
}

// The closing note matters most to a caller deciding whether to resend: a rolled-back batch may be
// corrected and sent again, a change that is still running must not be.
TEST(ApplyDrawingOperations, ErrorNotesSayWhetherAnythingMayHaveChanged) {
  const std::string arguments = R"({"model_id": "d1", "operations": [{"op": "remove_view"}]})";
  const std::string sent = R"(apply_drawing_operations {"modelId":"d1","ops":[{"op":"remove_view"}]})";
  // Each text is built up in order: the error line, "Failed at" when the error carries an opIndex
  // (0 becomes operations[0]), the hint for the code, and last the note specific to this tool.
  const struct {
    testing::Scripted reply;
    std::string text;
  } rows[] = {
      {remote_error(R"({"code": "not_found", "message": "no view v9", "opIndex": 0})"),
       "Vantorel error [not_found]: no view v9\nFailed at: operations[0]\nHint: No such model, feature or body. Call "
       "list_models for model ids and get_part for feature and body ids; never guess ids.\nNothing was changed: the "
       "whole batch was rolled back. Fix the failing operation (opIndex) and send the corrected batch again; "
       "get_drawing lists valid view and edge ids."},
      {remote_error(R"({"code": "busy", "message": "d1 is busy"})"),
       "Vantorel error [busy]: d1 is busy\nHint: Another change to this model is still running; nothing was applied. "
       "Wait with operation_status, then retry.\nNothing was applied: another change to this model is still running. "
       "Wait for it with operation_status, check the model, then send your change again."},
      {remote_error(R"({"code": "still_running", "message": "operation op-3 still runs"})"),
       "Vantorel error [still_running]: operation op-3 still runs\nHint: The change is still running in Vantorel (not "
       "rolled back). Do not resend it; call operation_status with its operation id to wait for the outcome.\nNOT "
       "finished and NOT rolled back: Vantorel is still running this change and will commit or fail it on its own. Do "
       "not resend it (a resend would apply it twice or fail with duplicate ids). Call operation_status with the "
       "operation id from the message (wait_seconds up to 120) to get committed / failed / cancelled and the revision."},
  };
  // Exactly one request is expected for each error, busy included, so the tool must not retry by
  // itself.
  for (const auto& r : rows) {
    ToolHarness h;
    h.script({{"apply_drawing_operations", r.reply}});
    const auto a = h.call(&apply_drawing_operations_tool, arguments);
    EXPECT_EQ(a.requests, std::vector<std::string>{sent});
    EXPECT_EQ(a.text, r.text);
    EXPECT_TRUE(a.is_error);
  }
  // The harness is given 30 ms so the silent desktop does not hold up the test, yet the message
  // still names 25 s: the figure in the text is not the one passed here.
  ToolHarness quiet(std::chrono::milliseconds(30));
  quiet.script({{"apply_drawing_operations", silence()}});
  const auto a = quiet.call(&apply_drawing_operations_tool, arguments);
  // Only the start and the end are pinned down; whatever stands between them may change without
  // failing this test.
  EXPECT_TRUE(a.text.starts_with("Error [timeout]: Vantorel did not answer `apply_drawing_operations` within 25 s"))
      << a.text;
  EXPECT_TRUE(a.text.ends_with("\nVantorel did not answer in time; the change may still be running. Call "
                               "vantorel_status (its busy list shows running operations) or operation_status before "
                               "retrying, and retry only with the same request_id so it cannot be applied twice (a file "
                               "that was being opened keeps opening: look for it in the busy list before opening it "
                               "again)."))
      << a.text;
}

TEST(ExportDrawing, SendsTheResolvedTargetAndReportsWhatWasWritten) {
  // The request carries the resolved path, while the answer names the path from the reply: the row
  // that sends /out/Plan.DXF reports /out/plan.pdf. The size is in units of 1024 bytes, so 1536
  // reads as 1.5 KB. A blank sheet is dropped, but " s2" keeps its space.
  run_rows(&export_drawing_tool, "export_drawing",
           {
               {R"({"modelId": "d1", "path": "/out/plan", "format": "pdf", "sheet": "   "})",
                R"(export_drawing {"format":"pdf","modelId":"d1","path":"/out/plan.pdf"})",
                "Wrote pdf drawing to /out/plan.pdf (1.5 KB)."},
               {R"({"model_id": "d1", "path": "/out/Plan.DXF", "sheet": " s2"})",
                R"(export_drawing {"format":"dxf","modelId":"d1","path":"/out/Plan.DXF","sheet":" s2"})",
                "Wrote dxf drawing to /out/plan.pdf (1.5 KB)."},
               {R"({"model_id": "d1", "path": "/out/plan.pdf", "format": "svg"})", "",
                "Invalid arguments [bad_request]: the path ends in .pdf but format is \"svg\"; make them match", true},
               {R"({"model_id": "d1", "path": "/out/plan.pdf", "format": "PDF"})", "",
                "failed to deserialize parameters: unknown variant `PDF`, expected one of `pdf`, `dxf`, `svg`"},
               {R"({"model_id": "d1"})", "", "failed to deserialize parameters: missing field `path`"},
           },
           result(R"({"path": "/out/plan.pdf", "bytes": 1536, "warnings": ["x"]})"));
  // Odd replies still give a usable line. The 3 among `files` is skipped, which leaves two names
  // and the per-sheet wording; a single file gets the ordinary wording. A negative or non-integer
  // byte count shows as 0.0 KB, and a missing or non-string path falls back to the one that was
  // sent, extension included.
  const struct {
    std::string_view reply;
    std::string_view text;
  } replies[] = {
      {R"({"files": ["/out/plan-1.dxf", 3, "/out/plan-2.dxf"], "bytes": 10240})",
       "Wrote 2 dxf files, one per sheet (10.0 KB): /out/plan-1.dxf, /out/plan-2.dxf"},
      {R"({"files": ["/out/plan-1.dxf"], "bytes": -5})", "Wrote dxf drawing to /out/plan.dxf (0.0 KB)."},
      {R"({"bytes": 2048.0, "path": 4})", "Wrote dxf drawing to /out/plan.dxf (0.0 KB)."},
      {"null", "Wrote dxf drawing to /out/plan.dxf (0.0 KB)."},
  };
  for (const auto& r : replies) {
    run_rows(&export_drawing_tool, "export_drawing",
             {{R"({"model_id": "d1", "path": "/out/plan", "format": "dxf"})",
               R"(export_drawing {"format":"dxf","modelId":"d1","path":"/out/plan.dxf"})", std::string(r.text)}},
             result(std::string(r.reply)));
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
