// solve_sketch and edit_sketch over the socket: the reply is the result
// builder's value for the direct core call, and the stored part is never
// changed.
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/sketch_edit_command.hpp"
#include "core/document/store/sketch_solve.hpp"
#include "shell/commands/sketches/drag_spec.hpp"
#include "shell/control/executor/executor.hpp"
#include "shell/control/results/sketch_results.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace doc = core::document;

// Two lines that meet at (4,0), with l1 held horizontal. The sketch travels inside each request,
// and the test does not store it in the part.
const std::string kSketch =
    R"({"type":"sketch","id":"s9","plane":{"base":"XY"},"entities":[)"
    R"({"type":"line","id":"l1","start":[0,0],"end":[4,0]},{"type":"line","id":"l2","start":[4,0],"end":[4,4]}],)"
    R"("constraints":[{"type":"horizontal","refs":["l1"]}]})";

// Takes the complete request line; an absent or unparsable answer becomes a null value.
json::Value call(testing::LineClient& client, const std::string& request) {
  EXPECT_TRUE(client.send_line(request));
  auto v = json::parse(client.read_line().value_or("null"));
  return v ? *v : json::Value();
}

TEST(ControlSketches, SolveAndEditAnswerTheCoresResultAndLeaveThePartAsItWas) {
  testing::ControlHarness h;
  auto client = h.admitted();
  auto part = doc::new_part(*h.store, std::nullopt, std::nullopt);
  ASSERT_TRUE(part);
  const std::string id = part->report.model_id;
  // Read before any solve or edit, as the state the part must still have at the end.
  const json::Value before = core::part::to_json_value(doc::part_snapshot(*h.store, id)->document);
  const json::Value sketch = *json::parse(kSketch);
  const std::string head = R"({"id":1,"method":")";
  // Leaves the params object open: each request appends one more member, then "}}" closes the
  // params and the request.
  const std::string args = R"(","params":{"modelId":")" + id + R"(","sketch":)" + kSketch;

  // Pulls the end of l2 from (4,4) to (5,6). The same value feeds the direct call and the request,
  // so both solve the same drag.
  const json::Value drag = *json::parse(R"({"entityId":"l2.end","point":[5,6]})");
  auto solved = doc::solve_sketch(*h.store, id, sketch, commands::sketches::read_drag_spec(drag).value());
  ASSERT_TRUE(solved);
  const json::Value solve_reply = call(*client, head + "solve_sketch" + args + R"(,"dragged":)" + json::to_text(drag) + "}}");
  EXPECT_EQ(*solve_reply.find("result"), sketch_solve_result_json(*solved)) << json::to_text(solve_reply);

  const json::Value edits = *json::parse(R"([{"edit":"delete","entities":["l1"]}])");
  // The direct call runs first on the same store. The two answers can agree only because an edit
  // leaves nothing behind that the second call would see.
  auto edited = doc::edit_sketch(*h.store, id, sketch, edits);
  ASSERT_TRUE(edited) << edited.error().message;
  const json::Value edit_reply = call(*client, head + "edit_sketch" + args + R"(,"edits":)" + json::to_text(edits) + "}}");
  EXPECT_EQ(*edit_reply.find("result"), sketch_edit_result_json(*edited)) << json::to_text(edit_reply);
  // Deleting l1 leaves l2 as the one entity, which shows that the edit took effect and the equal
  // answers are not both untouched sketches.
  EXPECT_EQ(edit_reply.find("result")->find("entities")->as_array().size(), 1u);

  // An array is read as the drag's fields by position, so a single item is refused for its length
  // rather than for its type.
  const json::Value refused = call(*client, head + "solve_sketch" + args + R"(,"dragged":["l1"]}})");
  EXPECT_EQ(refused.find("error")->find("message")->as_string(),
            "invalid 'dragged': invalid length 1, expected struct DragSpec with 3 elements");

  // Covers the direct calls as well as the requests, since all of them ran against this store.
  EXPECT_EQ(core::part::to_json_value(doc::part_snapshot(*h.store, id)->document), before);
  for (const auto& [event, payload] : h.app->events_copy()) EXPECT_NE(event, "vantorel://model-changed");
}

// Calls the executor without a socket, with a wrong case, a trailing space, the beginning of a
// real name and a name the table lacks. Empty parameters are enough, because the lookup fails
// before any of them is read.
TEST(ControlExecutor, MatchesMethodNamesExactly) {
  auto store = std::make_shared<doc::ModelStore>(kernel::adapter::make_kernel());
  for (const char* name : {"Undo", "undo ", "mass", "status"}) {
    const auto answer = control_operation_result_json(*store, name, ControlParams{});
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error().code, core::operation::ErrorCode::kInternal);
    EXPECT_EQ(answer.error().message, std::string("not a part method: ") + name);
  }
}

}  // namespace
}  // namespace vantorel::shell::control
