/*
 * Tests the drawing methods mostly the way a client uses them, by sending JSON lines through a
 * ControlHarness and comparing the replies with the store's own state. The first test follows one
 * drawing from creation to export and counts change events on the way, so its steps depend on
 * their order. The second sends bad arguments and checks that nothing was started, and the third
 * calls run_drawing_body directly with a method it does not handle.
 */
#include "shell/control/server/drawing_route.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/json.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/store/part_edits.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace doc = core::document;
using testing::ControlHarness;
using testing::LineClient;

// The adjacent literals join into one JSON array of two operations: a 20 by 10 rectangle sketched
// on XY, then an extrusion of it by 5. The extrusion names sketch "s1", so the sketch must come
// first.
constexpr const char* kBoxOps =
    R"([{"op":"add_feature","feature":{"id":"s1","type":"sketch","plane":{"base":"XY"},)"
    R"("profiles":[{"kind":"rect","width":20,"height":10}]}},)"
    R"({"op":"add_feature","feature":{"id":"e1","type":"extrude","sketch":"s1","distance":5}}])";

// Sends one line and reads one line, so replies pair with requests by order alone. A missing or
// unparsable reply becomes a null value after the failed expectation, and the test goes on.
json::Value call(LineClient& client, const std::string& request) {
  EXPECT_TRUE(client.send_line(request));
  const auto line = client.read_line();
  EXPECT_TRUE(line.has_value()) << request;
  auto v = json::parse(line.value_or("null"));
  return v ? *v : json::Value();
}

// Builds the part straight in the store and not through the client, so the first recorded change
// in a test is the client's own.
std::string block(doc::ModelStore& store) {
  auto part = doc::new_part(store, std::nullopt, std::nullopt);
  const std::string id = part->report.model_id;
  const json::Value ops = *json::parse(kBoxOps);
  EXPECT_TRUE(doc::apply_part_operations(store, id, ops.as_array(), false, true));
  return id;
}

// Counts over a copy of the events since the harness started, without consuming them. Callers
// therefore compare with a running total: 1 after new_drawing, 2 after the committed rename, 3
// after the undo.
int drawing_events(const ControlHarness& h) {
  int n = 0;
  for (const auto& [event, payload] : h.app->events_copy()) {
    if (event == "vantorel://drawing-changed") {
      ++n;
      EXPECT_EQ(json::parse(payload)->find("source")->as_string(), "e2e");
    }
  }
  return n;
}

// What a reply says besides the record it started.
json::Value without_operation(json::Value v) {
  // Recorded methods add an "operationId" to the reply and get_drawing does not, so it has to go
  // before two states can be compared.
  if (v.is_object()) v.as_object().erase("operationId");
  return v;
}

TEST(ControlDrawings, RunFromNewDrawingToExportAndAnswerTheCoresState) {
  ControlHarness h;
  // The client name given here is the "source" that drawing_events expects in every drawing event.
  auto client = h.admitted(R"({"name":"e2e"})");
  const std::string part = block(*h.store);

  const json::Value created =
      call(*client, R"({"id":1,"method":"new_drawing","params":{"source":")" + part + R"(","name":"Sheet set"}})");
  const json::Value* state = created.find("result");
  ASSERT_NE(state, nullptr) << json::to_text(created);
  const std::string drawing = state->find("modelId")->as_string();
  EXPECT_TRUE(state->find("operationId")->is_string());
  EXPECT_EQ(drawing_events(h), 1);

  // A fragment without braces, so that each request below can set further parameters after it.
  const std::string d = R"("modelId":")" + drawing + "\"";
  const json::Value got = *call(*client, R"({"id":2,"method":"get_drawing","params":{)" + d + "}}").find("result");
  // The expected value is read from the store directly, which shows that the reply is the core's
  // state with nothing added.
  EXPECT_EQ(got, doc::drawing_state_value(*doc::get_drawing(*h.store, drawing)));
  EXPECT_EQ(without_operation(*state), got);  // nothing changed in between
  EXPECT_EQ(got.find("operationId"), nullptr);

  const std::string rename = R"(,"ops":[{"op":"rename_drawing","name":"Dry"}])";
  const json::Value dry = *call(*client, R"({"id":3,"method":"apply_drawing_operations","params":{)" + d + rename +
                                             R"(,"dryRun":true}})")
                               .find("result");
  EXPECT_FALSE(dry.find("committed")->as_bool());
  EXPECT_TRUE(dry.find("dryRun")->as_bool());
  // A dry run still reports how many operations it went through, here 1, although nothing is
  // committed and the event count stays at 1.
  EXPECT_EQ(dry.find("applied")->as_number().u64(), 1u);
  EXPECT_EQ(drawing_events(h), 1);

  // The string "yes" does not count as true for dryRun: the batch is committed and the reply says
  // dryRun false. This differs from autoDimension, where the next test expects "yes" to be
  // refused.
  const json::Value applied = *call(*client, R"({"id":4,"method":"apply_drawing_operations","params":{)" + d +
                                                 rename + R"(,"dryRun":"yes"}})")
                                   .find("result");
  EXPECT_TRUE(applied.find("committed")->as_bool()) << json::to_text(applied);
  EXPECT_FALSE(applied.find("dryRun")->as_bool());
  EXPECT_EQ(drawing_events(h), 2);

  const json::Value undone = *call(*client, R"({"id":5,"method":"undo","params":{)" + d + "}}").find("result");
  EXPECT_EQ(without_operation(undone), doc::drawing_state_value(*doc::get_drawing(*h.store, drawing)));
  // The state read before the rename serves as the expected document, so this fails if undo leaves
  // any trace of the new name in it.
  EXPECT_EQ(*undone.find("document"), *got.find("document"));  // the rename stepped back
  EXPECT_EQ(drawing_events(h), 3);

  // The path takes a detour through "sheets/.." and the format has spaces and capitals. The export
  // must still write drawing.pdf directly under the root, so both are normalized on the way.
  const auto target = h.home.root() / "sheets" / ".." / "drawing.pdf";
  const json::Value exported = *call(*client, R"({"id":6,"method":"export_drawing","params":{)" + d +
                                                  R"(,"format":" PDF ","path":")" + target.string() + "\"}}")
                                    .find("result");
  const std::string written = exported.find("path")->as_string();
  EXPECT_EQ(std::filesystem::path(written), h.home.root() / "drawing.pdf");
  EXPECT_EQ(exported.find("bytes")->as_number().u64(), std::filesystem::file_size(written));
  // An export changes no drawing: it starts no record, and the event count below stays at 3. The
  // grant is checked for the normalized path that was written, not for the text that was sent.
  EXPECT_EQ(exported.find("operationId"), nullptr);
  EXPECT_TRUE(h.paths->is_allowed(written));
  EXPECT_EQ(drawing_events(h), 3);
}

TEST(ControlDrawings, RefuseBadArgumentsBeforeAnythingRuns) {
  ControlHarness h;
  auto client = h.admitted();
  struct Case {
    std::string line;
    std::string message;
  };
  // Each line breaks one rule, and the whole message is compared, so rewording a message means
  // changing it here too. The models "m1" and "d1" do not exist, so a bad_request shows that the
  // arguments are judged before any model is looked up. The " PNG" case also fixes that a refused
  // format is quoted with its space and capitals as sent.
  const Case cases[] = {
      {R"({"method":"new_drawing","params":{}})",
       "missing string parameter 'source' (a part, assembly or STEP modelId, or an absolute .vtpt / .vtasm / .step "
       "path)"},
      {R"({"method":"new_drawing","params":{"source":"parts/a.vtpt"}})", "source paths must be absolute"},
      {R"({"method":"new_drawing","params":{"source":"C:\\parts\\a.vtpt"}})", "source paths must be absolute"},
      {R"({"method":"new_drawing","params":{"source":"m1","name":3}})", "parameter 'name' must be a string"},
      {R"({"method":"new_drawing","params":{"source":"m1","autoDimension":"yes"}})",
       "parameter 'autoDimension' must be a boolean"},
      {R"({"method":"new_drawing","params":{"source":"m1","balloons":1}})", "parameter 'balloons' must be a boolean"},
      {R"({"method":"new_drawing","params":{"source":"m1","requestId":""}})",
       "requestId must be a non-empty string of at most 200 characters"},
      {R"({"method":"get_drawing","params":{"modelId":null}})", "missing string parameter 'modelId'"},
      {R"({"method":"export_drawing","params":{"modelId":"d1","format":"pdf"}})", "missing string parameter 'path'"},
      {R"({"method":"export_drawing","params":{"modelId":"d1","path":"a.pdf","format":"pdf"}})",
       "path must be absolute"},
      {R"({"method":"export_drawing","params":{"modelId":"d1","path":"/tmp/a.pdf"}})",
       R"(parameter 'format' must be "pdf", "dxf" or "svg" (got ""))"},
      {R"({"method":"export_drawing","params":{"modelId":"d1","path":"/tmp/a.png","format":" PNG"}})",
       R"(parameter 'format' must be "pdf", "dxf" or "svg" (got " PNG"))"},
      {R"({"method":"apply_drawing_operations","params":{"modelId":"d1","ops":{}}})", "missing array parameter 'ops'"},
  };
  for (const Case& c : cases) {
    const json::Value reply = call(*client, c.line);
    const json::Value* e = reply.find("error");
    // An assertion, because the checks below dereference the pointer.
    ASSERT_NE(e, nullptr) << c.line;
    EXPECT_EQ(e->find("code")->as_string(), "bad_request") << c.line;
    EXPECT_EQ(e->find("message")->as_string(), c.message) << c.line;
  }
  // No model was created and no operation is left running, so the refusals came before any work on
  // the store.
  EXPECT_TRUE(h.store->model_ids().empty());
  EXPECT_TRUE(h.store->registry()->running().empty());
}

// Calls the body without the request reader, since the point is what it does with a name that is
// valid elsewhere but has no branch there.
TEST(ControlDrawings, TheBodyRefusesAnyOtherMethod) {
  ControlHarness h;
  const auto answer = run_drawing_body(*h.store, "export_model", DrawingRequest{});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, core::operation::ErrorCode::kInternal);
  EXPECT_EQ(answer.error().message, "not a drawing method: export_model");
}

}  // namespace
}  // namespace vantorel::shell::control
