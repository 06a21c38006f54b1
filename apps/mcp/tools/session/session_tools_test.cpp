/*
 * Checks the session tools against scripted desktop replies, mostly as tables of arguments or
 * replies with the exact request or text expected for each. Table rows run on a fresh harness
 * each, so requests recorded for one row cannot show up in the next. The id reader is tested
 * directly, without a harness. Expected JSON has the key order and rounding of the shared result
 * writer, so a change there shows up here too.
 */
#include "apps/mcp/tools/session/session_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// The order belongs to the writer, not to the code that fills the map: note is added after
// openModelCount but printed before it. Inside busy, elapsedS likewise comes before operationId
// although the reply has them the other way round.
TEST(VantorelStatus, ShowsTheSessionInItsFixedOrder) {
  struct Row {
    std::string_view reply;
    std::string_view text;
  };
  // The first row shows what an empty reply leaves. In the second, busy is an object and models a
  // string, so both count as absent, and recovery is not passed on. In the third, uiReady "yes"
  // becomes null with no note, and elapsedS keeps all its digits. Its bodies have volumes 2, 3 and
  // none, which gives a total of 5.0 and a note that 1 of 3 is not included.
  const Row rows[] = {
      {"{}",
       "{\n  \"running\": true,\n  \"appVersion\": null,\n  \"kernel\": null,\n  \"uiReady\": null,\n"
       "  \"mcpServerVersion\": \"0.5.2\",\n  \"openModelCount\": 0,\n  \"models\": []\n}"},
      {R"({"uiReady": false, "appVersion": "1.2", "busy": {"x": 1}, "models": "m", "recovery": {}})",
       "{\n  \"running\": true,\n  \"appVersion\": \"1.2\",\n  \"kernel\": null,\n  \"uiReady\": false,\n"
       "  \"mcpServerVersion\": \"0.5.2\",\n  \"note\": \"The Vantorel window is not ready yet; UI tools "
       "(open_step_file, render_views, set_view, ...) fail with ui_unavailable until it is. Wait a few seconds.\",\n"
       "  \"openModelCount\": 0,\n  \"models\": []\n}"},
      {R"({"uiReady": "yes", "kernel": {"name": "k"}, "busy": [{"operationId": "op3", "elapsedS": 1.23456}],
          "models": [{"modelId": "m1", "loadMs": 5, "bodies": [{"volume": 2}, {"volume": 3}, {}]}]})",
       "{\n  \"running\": true,\n  \"appVersion\": null,\n  \"kernel\": {\n    \"name\": \"k\"\n  },\n"
       "  \"uiReady\": null,\n  \"mcpServerVersion\": \"0.5.2\",\n  \"openModelCount\": 1,\n"
       "  \"busy\": [\n    {\n      \"elapsedS\": 1.23456,\n      \"operationId\": \"op3\"\n    }\n  ],\n"
       "  \"busyNote\": \"These changes are still running; they commit or fail on their own. Do not resend them: "
       "operation_status waits for one and reports the outcome.\",\n  \"models\": [\n    {\n"
       "      \"modelId\": \"m1\",\n      \"bodyCount\": 3,\n      \"totals\": {\n        \"volume\": 5.0,\n"
       "        \"volumeNote\": \"1 of 3 bodies are not closed solids; their volume is not included\"\n      }\n"
       "    }\n  ]\n}"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"status", result(std::string(r.reply))}});
    // The stray argument must be neither refused nor forwarded, so the request still has empty
    // params.
    const auto a = h.call(&vantorel_status_tool, R"({"ignored": 1})");
    EXPECT_EQ(a.requests, std::vector<std::string>{"status {}"});
    EXPECT_FALSE(a.is_error);
    EXPECT_EQ(a.text, r.text) << r.reply;
  }
}

// The models with changes in no file are named, with what that means for
// the caller; a session with none says so by an empty list.
TEST(VantorelStatus, NamesTheUnsavedModels) {
  ToolHarness h;
  h.script({{"status", result(R"({"uiReady": true, "unsavedModels": ["m2", "m5"],
                                  "models": [{"modelId": "m2", "dirty": true}, {"modelId": "m5", "dirty": true}]})")}});
  const auto a = h.call(&vantorel_status_tool, "{}");
  // Fragments are searched for instead of the whole text, so that this test does not depend on how
  // the models themselves are summarised.
  EXPECT_NE(a.text.find("\"unsavedModels\": [\"m2\", \"m5\"],\n"), std::string::npos) << a.text;
  EXPECT_NE(
      a.text.find("\"unsavedNote\": \"These open models have changes that are in no file yet."),
      std::string::npos)
      << a.text;
  // With an empty list the key must stay and only the note must go; a status without the key would
  // not tell the caller that all is saved.
  ToolHarness clean;
  clean.script(
      {{"status",
        result(R"({"uiReady": true, "unsavedModels": [], "models": [{"modelId": "m2"}]})")}});
  const auto b = clean.call(&vantorel_status_tool, "{}");
  EXPECT_NE(b.text.find("\"unsavedModels\": []"), std::string::npos) << b.text;
  EXPECT_EQ(b.text.find("unsavedNote"), std::string::npos) << b.text;
}

// A failed request says nothing certain about whether the desktop runs, so the answer has to be
// marked as an error and not be worded as a status.
TEST(VantorelStatus, FailuresAreErrorResultsNeverRunningFalse) {
  ToolHarness h;
  h.script({{"status", remote_error(R"({"code": "internal", "message": "x"})")}});
  const auto a = h.call(&vantorel_status_tool, "{}");
  EXPECT_TRUE(a.is_error);
  EXPECT_EQ(a.text, "Vantorel error [internal]: x\nHint: Unexpected internal error in Vantorel. Retry once, then "
                    "report it to the user.");
}

// The texts the desktop's control server words a running change in.
TEST(OperationIdInMessage, ReadsTheIdTheDesktopNames) {
  struct Row {
    std::string_view message;
    std::string_view id;
  };
  // The id ends at the first character outside its set: the comma after op7, the bracket after
  // op-12_a. "apply_operations" is no match for the marker, which needs a space right after
  // "operation". A second space or an accented letter leaves no id and gives "?", and with two
  // candidates the first one wins.
  const Row rows[] = {
      {"open_file is still running (operation op7, 52 s so far, stage: replaying); it will commit or fail on its own",
       "op7"},
      {"model m1 is busy: apply_operations (operation op-12_a) has been running for 3 s", "op-12_a"},
      {"apply_operations finished while replying (operation op9, Committed); call operation_status", "op9"},
      {"still running, no id given", "?"},
      {"operation  op1", "?"},
      {"operation é", "?"},
      {"an operation x and operation y", "x"},
  };
  for (const Row& r : rows) EXPECT_EQ(operation_id_in_message(r.message), r.id) << r.message;
}

TEST(OpenStepFile, CleansThePathAndAnswersOpenedOrStillOpening) {
  // The home directory is fixed so that "~/b.vtpt" expands to a known path. It stays set for the
  // rest of the test process.
  setenv("HOME", "/home/tester", 1);
  struct Row {
    std::string_view arguments;
    testing::Scripted reply;
    std::string_view request;  // empty: nothing sent
    std::string_view text;
    bool is_error;
  };
  // The first path loses its outer spaces and then its quotes, and the empty request_id is
  // dropped. A reply without name or id is worded as "model" and "?", and the assembly gets the
  // general advice. The still_running rows are not errors, with or without an id in the message,
  // whereas busy is one. The row with op7 needs the j delimiter, because its JSON contains a
  // bracket followed by a quote, which would end a plain raw string.
  const Row rows[] = {
      {R"({"path": "  \"/parts/a.step\" ", "request_id": ""})",
       result(R"({"modelId": "m1", "name": "a", "kind": "imported"})"), R"(open_file {"path":"/parts/a.step"})",
       "Opened \"a\" as model m1; it is now shown in the user's Vantorel window. Call render_views to look at it. To "
       "change its geometry, call convert_to_part (then recognize_features and apply_operations on the new part).\n"
       "{\n  \"modelId\": \"m1\",\n  \"name\": \"a\",\n  \"kind\": \"imported\"\n}",
       false},
      {R"({"path": "~/b.vtpt", "requestId": "r1"})", result(R"({"kind": "part"})"),
       R"(open_file {"path":"/home/tester/b.vtpt","requestId":"r1"})",
       "Opened \"model\" as model ?; it is now shown in the user's Vantorel window. It is an editable parametric part: "
       "call get_part for its parameters and features, and render_views to look at it.\n{\n  \"kind\": \"part\"\n}",
       false},
      {R"({"path": "/c.vtasm"})", result(R"({"modelId": "a1", "kind": "assembly"})"), "",
       "Opened \"model\" as model a1; it is now shown in the user's Vantorel window. Call render_views to look at "
       "it.\n{\n  \"modelId\": \"a1\",\n  \"kind\": \"assembly\"\n}",
       false},
      {R"({"path": "parts/a.step"})", result("{}"), "",
       "Invalid arguments [bad_request]: path must be absolute (got \"parts/a.step\"). Ask the user for the full path "
       "of the file.",
       true},
      {R"({"path": " \"\" "})", result("{}"), "", "Invalid arguments [bad_request]: path is empty", true},
      {R"({"path": "/big.vtpt"})",
       remote_error(R"j({"code": "still_running", "message": "open_file is still running (operation op7, 50 s so far)"})j"),
       "",
       "The file is still opening in Vantorel (a large part replays every feature and can take many minutes); it is "
       "NOT cancelled and nothing needs to be resent. Operation id: op7. open_file is still running (operation op7, "
       "50 s so far)\nCall operation_status with operation_id \"op7\" and wait_seconds (up to 120) and repeat until "
       "it says Opened (it then reports the model id); pass cancel: true to stop it. vantorel_status lists it under "
       "busy with the current stage.",
       false},
      {R"({"path": "/big.vtpt"})", remote_error(R"({"code": "still_running", "message": "later"})"), "",
       "The file is still opening in Vantorel (a large part replays every feature and can take many minutes); it is "
       "NOT cancelled and nothing needs to be resent. Operation id: ?. later\nCall operation_status with "
       "operation_id \"?\" and wait_seconds (up to 120) and repeat until it says Opened (it then reports the model "
       "id); pass cancel: true to stop it. vantorel_status lists it under busy with the current stage.",
       false},
      {R"({"path": "/x.step"})", remote_error(R"({"code": "busy", "message": "model m1 is busy"})"), "",
       "Vantorel error [busy]: model m1 is busy\nHint: Another change to this model is still running; nothing was "
       "applied. Wait with operation_status, then retry.",
       true},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"open_file", r.reply}});
    const auto a = h.call(&open_step_file_tool, r.arguments);
    EXPECT_EQ(a.text, r.text) << r.arguments;
    EXPECT_EQ(a.is_error, r.is_error) << r.arguments;
    // Rows with an empty request skip this comparison. That nothing was sent is checked below, for
    // the rows whose text starts with "Invalid".
    if (!r.request.empty()) {
      EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    }
    if (r.text.starts_with("Invalid")) {
      EXPECT_TRUE(a.requests.empty());
    }
  }
}

// The ids run from b0 to b249 and the first 100 are listed, so b99 is the last one shown and 150
// are counted as omitted. bodyCount still gives the full 250.
TEST(OpenStepFile, ListsAHundredBodiesOfALargeModel) {
  std::string bodies;
  for (int i = 0; i < 250; ++i) bodies += std::string(i ? "," : "") + R"({"bodyId": "b)" + std::to_string(i) + "\"}";
  ToolHarness h;
  h.script({{"open_file", result(R"({"modelId": "m1", "bodies": [)" + bodies + "]}")}});
  const auto a = h.call(&open_step_file_tool, R"({"path": "/a.step"})");
  // The searched ids include both quotes, so "b10" in the text cannot be mistaken for "b100".
  EXPECT_NE(a.text.find("\"bodyCount\": 250"), std::string::npos);
  EXPECT_NE(a.text.find("\"bodiesOmitted\": 150"), std::string::npos);
  EXPECT_NE(a.text.find("\"b99\""), std::string::npos);
  EXPECT_EQ(a.text.find("\"b100\""), std::string::npos);
}

// The reply is an empty object because only the request matters here. Its text has the keys in
// alphabetical order, so cancel comes before wait although it is added to the params later.
TEST(OperationStatus, SendsOneRequestWithTheIdAndTheClampedWait) {
  struct Row {
    std::string_view arguments;
    std::string_view request;
  };
  // With both ids given only the operation id is sent, but an empty one gives way to the request
  // id. A wait of 500 is cut to 120.0 and 0.5 goes through unchanged, while -3 and 0 leave no wait
  // key. A cancel of false or null is not sent either.
  const Row rows[] = {
      {"{}", "operation_status {}"},
      {R"({"operation_id": "op1", "request_id": "r1", "wait_seconds": 500})",
       R"(operation_status {"operationId":"op1","wait":120.0})"},
      {R"({"operationId": "", "requestId": "r1", "waitSeconds": 30, "cancel": true})",
       R"(operation_status {"cancel":true,"requestId":"r1","wait":30.0})"},
      {R"({"request_id": "", "wait_seconds": -3, "cancel": false})", "operation_status {}"},
      {R"({"wait_seconds": 0.5, "cancel": null})", R"(operation_status {"wait":0.5})"},
      {R"({"wait_seconds": 0})", "operation_status {}"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"operation_status", result("{}")}});
    EXPECT_EQ(h.call(&operation_status_tool, r.arguments).requests, std::vector<std::string>{std::string(r.request)})
        << r.arguments;
  }
  // Both spellings name the same field, so giving both is a duplicate and not a choice between
  // them. No reply is scripted, as the refusal comes before any request.
  ToolHarness h;
  EXPECT_EQ(*h.call(&operation_status_tool, R"({"operation_id": "a", "operationId": "b"})").refusal,
            "failed to deserialize parameters: duplicate field `operation_id`");
}

// Each status has its sentence, and the JSON below it is the whole reply except for an open that
// brought its model along.
TEST(OperationStatus, TellsTheOutcomeByStatus) {
  struct Row {
    std::string_view reply;
    bool cancel;
    std::string_view text;
  };
  // The open with a model shows just that model, with loadMs rounded from 1.234567 to 1.2346. In
  // the next row modelId is a number, so the sentence says "?" while the JSON keeps the 4. The
  // string revision keeps its quotes. "Running" with a capital, a numeric status, a list of
  // operations and a bare array get no sentence at all, but the array's number is still rounded.
  const Row rows[] = {
      {R"({"status": "running", "stage": "s"})", false,
       "Still running. Call operation_status again (wait_seconds up to 120); do not resend the change.\n{\n"
       "  \"status\": \"running\",\n  \"stage\": \"s\"\n}"},
      {R"({"status": "running"})", true,
       "Still running (cancel requested: it stops before committing if it has not committed yet). Call "
       "operation_status again (wait_seconds up to 120); do not resend the change.\n{\n  \"status\": \"running\"\n}"},
      {R"({"status": "committed", "tool": "open_file", "modelId": "m4", "model": {"modelId": "m4", "loadMs": 1.234567}})",
       false,
       "Opened: the file is now model m4 in the user's Vantorel window. Call render_views to look at it.\n{\n"
       "  \"modelId\": \"m4\",\n  \"loadMs\": 1.2346\n}"},
      {R"({"status": "committed", "tool": "open_file", "modelId": 4})", false,
       "Opened: the file is now model ? in the user's Vantorel window. Call render_views to look at it.\n{\n"
       "  \"modelId\": 4,\n  \"status\": \"committed\",\n  \"tool\": \"open_file\"\n}"},
      {R"({"status": "committed", "tool": "apply_operations", "revision": 7})", false,
       "Committed (revision 7). Read the model (get_part / get_assembly / get_drawing) for the result.\n{\n"
       "  \"revision\": 7,\n  \"status\": \"committed\",\n  \"tool\": \"apply_operations\"\n}"},
      {R"({"status": "committed", "revision": "r7"})", false,
       "Committed (revision \"r7\"). Read the model (get_part / get_assembly / get_drawing) for the result.\n{\n"
       "  \"revision\": \"r7\",\n  \"status\": \"committed\"\n}"},
      {R"({"status": "committed"})", false,
       "Committed (revision ?). Read the model (get_part / get_assembly / get_drawing) for the result.\n{\n"
       "  \"status\": \"committed\"\n}"},
      {R"({"status": "cancelled", "tool": "open_file"})", false,
       "The open was cancelled; no model was opened (open_step_file starts it again).\n{\n  \"status\": \"cancelled\",\n"
       "  \"tool\": \"open_file\"\n}"},
      {R"({"status": "cancelled"})", false,
       "Cancelled before it committed; nothing was changed.\n{\n  \"status\": \"cancelled\"\n}"},
      {R"({"status": "no_change"})", false,
       "Finished without changing the model (dry run or nothing to do).\n{\n  \"status\": \"no_change\"\n}"},
      {R"({"status": "failed"})", false,
       "Failed; nothing was changed. Fix the cause and send the change again.\n{\n  \"status\": \"failed\"\n}"},
      {R"({"status": "Running"})", false, "{\n  \"status\": \"Running\"\n}"},
      {R"({"status": 3})", false, "{\n  \"status\": 3\n}"},
      {R"({"operations": [{"operationId": "op1"}]})", false,
       "{\n  \"operations\": [\n    {\n      \"operationId\": \"op1\"\n    }\n  ]\n}"},
      {"[1.234567]", false, "[1.2346]"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"operation_status", result(std::string(r.reply))}});
    // The cancel flag has to come from the arguments, since the reply does not say whether the
    // caller asked for a stop.
    const auto a = h.call(&operation_status_tool, r.cancel ? R"({"cancel": true})" : "{}");
    EXPECT_FALSE(a.is_error);
    EXPECT_EQ(a.text, r.text) << r.reply;
  }
}

TEST(OperationStatus, UnknownIdsAndSilenceAreErrorResults) {
  // An id the desktop does not know is an error result, unlike the "failed" status above, which is
  // a good reply about a change that went wrong.
  ToolHarness h(std::chrono::milliseconds(50));
  h.script({{"operation_status", remote_error(R"({"code": "not_found", "message": "no operation with that id"})")}});
  const auto a = h.call(&operation_status_tool, R"({"operation_id": "op99"})");
  EXPECT_TRUE(a.is_error);
  EXPECT_TRUE(a.text.starts_with("Vantorel error [not_found]: no operation with that id\nHint: ")) << a.text;
  // No answer ever comes here, so the call must end by its time limit. The harness is given 50
  // milliseconds, yet the expected message speaks of 150 s, so the text does not follow the
  // harness value. 150 s is also longer than the longest wait of 120 s that can be asked for.
  ToolHarness quiet(std::chrono::milliseconds(50));
  quiet.script({{"operation_status", silence()}});
  const auto t = quiet.call(&operation_status_tool, R"({"wait_seconds": 1})");
  EXPECT_TRUE(t.is_error);
  EXPECT_TRUE(t.text.starts_with("Error [timeout]: Vantorel did not answer `operation_status` within 150 s")) << t.text;
}

// The sizes are chosen to pass both limits: of 150 bodies 100 are listed and 50 omitted, and of 25
// warnings 20 are listed and 5 omitted. The mass is rounded to 12.3457, while the same digits
// under busy must come back in full.
TEST(GetModelInfo, SummarisesTheModelAndKeepsBusyAsItCame) {
  std::string bodies;
  for (int i = 0; i < 150; ++i) bodies += std::string(i ? "," : "") + R"({"volume": 1, "meshPath": "p"})";
  std::string warnings;
  for (int i = 0; i < 25; ++i) warnings += std::string(i ? "," : "") + "\"w\"";
  ToolHarness h;
  h.script({{"get_model", result(R"({"modelId": "m1", "mass": 12.345678, "busy": [{"elapsedS": 12.345678}],
                                     "warnings": [)" + warnings + "], \"bodies\": [" + bodies + "]}")}});
  const auto a = h.call(&get_model_info_tool, R"({"modelId": " m1 "})");
  // The id is forwarded with its spaces, as it is when a model is closed; only the desktop decides
  // whether it matches a model.
  EXPECT_EQ(a.requests, std::vector<std::string>{R"(get_model {"modelId":" m1 "})"});
  EXPECT_TRUE(a.text.starts_with("{\n  \"modelId\": \"m1\",\n  \"bodyCount\": 150,\n")) << a.text.substr(0, 200);
  EXPECT_NE(a.text.find("\"mass\": 12.3457"), std::string::npos);
  EXPECT_NE(a.text.find("\"elapsedS\": 12.345678"), std::string::npos);
  EXPECT_NE(a.text.find("\"warningsOmitted\": 5"), std::string::npos);
  EXPECT_NE(a.text.find("\"bodiesOmitted\": 50"), std::string::npos);
  // Body records are listed here, unlike in the status, but without their mesh paths.
  EXPECT_EQ(a.text.find("meshPath"), std::string::npos);
  // The message names the field model_id whichever spelling came first in the arguments.
  EXPECT_EQ(*h.call(&get_model_info_tool, R"({"modelId": "a", "model_id": "b"})").refusal,
            "failed to deserialize parameters: duplicate field `model_id`");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
