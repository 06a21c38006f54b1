/*
 * Checks undo, redo and rebuild against scripted replies, looking at both the requests recorded
 * and the text returned. The undo tests follow the sequence of document read and command through
 * success, refusal, a busy reply, silence and the assembly branch. The rebuild test checks that
 * each kind of model leads to its own list of requests. The order of requests matters throughout,
 * as the lists are compared element by element.
 */
#include "apps/mcp/tools/modeling/history_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// The summary expected when the replies hold a report with a revision but no document: lists are
// empty and counts are 0. The "no change" line is there because an earlier report was available to
// compare with.
constexpr std::string_view kPartSummaryRev6 =
    "{\n  \"revision\": 6,\n  \"errors\": 0,\n  \"bodyCount\": 0,\n  \"parameters\": [],\n  \"features\": [],\n"
    "  \"changes\": [\"no change in body sizes, volumes or face counts\"],\n  \"bodies\": []\n}";

// The revision in the answer has to come from the command's reply (6), not from the document read
// before it (5).
TEST(Undo, ReadsTheStateThenSendsTheCommandAndShowsTheRestoredPart) {
  ToolHarness h;
  h.script({{"get_document", result(R"({"report": {"revision": 5}})")}, {"undo", result(R"({"report": {"revision": 6}})")}});
  // The spaces around the id are deliberate: undo passes them on unchanged, which is why the
  // expected text reads "part  m1 :".
  const auto a = h.call(&undo_tool, R"({"model_id": " m1 "})");
  EXPECT_EQ(a.requests, (std::vector<std::string>{R"(get_document {"modelId":" m1 "})", R"(undo {"modelId":" m1 "})"}));
  EXPECT_EQ(a.text, "Undid the last change on part  m1 : now at revision 6.\n" + std::string(kPartSummaryRev6) +
                        "\nCall render_views to see the restored state.");
}

// Only the end of each text is compared, since the note about the part's state comes last.
TEST(Undo, FailureNotesSayWhetherThePartChanged) {
  struct Row {
    std::string_view name;
    testing::Scripted before;
    testing::Scripted command;
    std::string_view ending;
    std::size_t requests;
  };
  // A plain refusal promises that nothing changed, quoting the revision read beforehand or "?" if
  // the document had none. busy is a remote error too but must give different advice. In the last
  // row the document read itself fails, so there is one request and the scripted undo reply goes
  // unused.
  const Row rows[] = {
      {"refused at revision 5", result(R"({"report": {"revision": 5}})"),
       remote_error(R"({"code": "not_found", "message": "nothing to undo"})"),
       "\nNothing was changed (part m1 is still at revision 5).", 2},
      {"refused, revision unknown", result("{}"), remote_error(R"({"code": "not_found", "message": "x"})"),
       "\nNothing was changed (part m1 is still at revision ?).", 2},
      {"busy", result("{}"), remote_error(R"({"code": "busy", "message": "x"})"),
       "then send your change again.", 2},
      {"document read fails", remote_error(R"({"code": "not_found", "message": "no model m1"})"), result("{}"),
       "never guess ids.", 1},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"get_document", r.before}, {"undo", r.command}});
    const auto a = h.call(&undo_tool, R"({"model_id": "m1"})");
    EXPECT_TRUE(a.is_error) << r.name;
    EXPECT_TRUE(a.text.ends_with(r.ending)) << r.name << "\n" << a.text;
    EXPECT_EQ(a.requests.size(), r.requests) << r.name;
  }
  // The command gets no reply here, and the harness is built with 100 ms to keep the wait short.
  // Since the outcome is then unknown, the text must end with the change note and not with
  // "Nothing was changed".
  ToolHarness h(std::chrono::milliseconds(100));
  h.script({{"get_document", result("{}")}, {"redo", silence()}});
  EXPECT_TRUE(h.call(&redo_tool, R"({"model_id": "m1"})").text.ends_with("before opening it again)."));
}

// The document read fails with the assembly wording, yet the same undo command must follow and the
// answer must speak of an assembly. The id is given as modelId here, which is accepted like
// model_id.
TEST(Undo, AnAssemblyGetsTheCommandAndTheAssemblyText) {
  ToolHarness h;
  h.script({{"get_document", remote_error(R"({"code": "bad_request", "message": "model m1 is an assembly"})")},
            {"undo", result("{}")}});
  const auto a = h.call(&undo_tool, R"({"modelId": "m1"})");
  EXPECT_EQ(a.requests, (std::vector<std::string>{R"(get_document {"modelId":"m1"})", R"(undo {"modelId":"m1"})"}));
  EXPECT_EQ(a.text,
            "Undid the last change on assembly m1: now at revision ?.\n{\n  \"errors\": 0,\n  \"components\": [],\n"
            "  \"mates\": [],\n  \"solve\": null\n}\nCall render_views to see the restored state.");
}

// Each row gives the kind reply, the full list of requests it should lead to and the start of the
// answer.
TEST(RebuildPart, RoutesByKindAndTrimsIds) {
  struct Row {
    std::string_view arguments;
    std::string_view kind_reply;
    std::vector<std::string> requests;
    std::string_view starts;
  };
  // The rows show that ids are trimmed (" r1 " is sent as "r1"), that a blank request id is
  // dropped, and that a kind reply of {} is treated as a part. The drawing and assembly rows pass
  // force as true, and it appears in none of their requests. The imported row stops after the kind
  // read.
  const Row rows[] = {
      {R"({"modelId": " m1 ", "request_id": "   "})", R"({"kind": "part"})",
       {R"(get_model {"modelId":"m1"})", R"(get_document {"modelId":"m1"})",
        R"(rebuild_part {"force":false,"modelId":"m1"})"},
       "Rebuilt on part m1: now at revision ?."},
      {R"({"model_id": "m1", "force": true, "requestId": " r1 "})", "{}",
       {R"(get_model {"modelId":"m1"})", R"(get_document {"modelId":"m1"})",
        R"(rebuild_part {"force":true,"modelId":"m1","requestId":"r1"})"},
       "Force-rebuilt (every step re-run, linked files re-read) on part m1"},
      {R"({"model_id": "d1", "force": true})", R"({"kind": "drawing"})",
       {R"(get_model {"modelId":"d1"})", R"(get_drawing {"modelId":"d1"})"},
       "Re-projected drawing d1 from its source (revision 9). Call get_drawing for edge ids and dimension values."},
      {R"({"model_id": "a1", "force": true, "request_id": "r"})", R"({"kind": "assembly"})",
       {R"(get_model {"modelId":"a1"})",
        R"(apply_assembly_operations {"modelId":"a1","ops":[{"op":"rebuild"}],"requestId":"r","strict":false})"},
       "Rebuilt (components reloaded, mates re-solved) on assembly a1: now at revision 9."},
      {R"({"model_id": "s1"})", R"({"kind": "imported"})", {R"(get_model {"modelId":"s1"})"},
       "Invalid arguments [bad_request]: model s1 is an imported STEP model and has no features to rebuild; close and "
       "reopen the file to reload it, or convert_to_part to edit it"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    // Every route's commands are scripted in each row, so a wrong turn still gets replies and is
    // caught by the request list.
    h.script({{"get_model", result(std::string(r.kind_reply))},
              {"get_document", result("{}")},
              {"rebuild_part", result("{}")},
              {"get_drawing", result(R"({"revision": 9})")},
              {"apply_assembly_operations", result(R"({"report": {"revision": 9}})")}});
    const auto a = h.call(&rebuild_part_tool, r.arguments);
    EXPECT_EQ(a.requests, r.requests) << r.arguments;
    EXPECT_TRUE(a.text.starts_with(r.starts)) << a.text;
  }
  // force takes a real boolean only; the string "yes" is refused while the arguments are read.
  ToolHarness h;
  EXPECT_EQ(*h.call(&rebuild_part_tool, R"({"model_id": "m1", "force": "yes"})").refusal,
            "failed to deserialize parameters: invalid type: string \"yes\", expected a boolean");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
