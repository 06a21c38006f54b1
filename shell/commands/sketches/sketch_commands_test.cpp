/*
 * Runs solve_sketch and edit_sketch through a CommandShell against a part opened straight into the
 * store, and checks the answer text, the order of its keys and the refusals. The sketch travels in
 * each payload and is not part of the opened document. The tests also check that solving leaves
 * the part's revision alone and that solves and refused calls send no events.
 */
#include "shell/commands/sketches/sketch_commands.hpp"

#include <gtest/gtest.h>

#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::sketches {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;

// The part holds one box and no sketch, so the id s9 used below exists only in the payloads.
// Returns the model id the store gave it.
std::string open_part(doc::ModelStore& store) {
  auto document = core::part::read_part_document(parse(
      R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"b1","type":"box","size":[10,10,10]}]})"));
  return doc::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

// l1 ends where l2 starts, at (4,0), but the one constraint is on l1. Nothing holds the far end of
// l2, which the drag below depends on.
const std::string kSketch =
    R"({"type":"sketch","id":"s9","plane":{"base":"XY"},"entities":[)"
    R"({"type":"line","id":"l1","start":[0,0],"end":[4,0]},{"type":"line","id":"l2","start":[4,0],"end":[4,4]}],)"
    R"("constraints":[{"type":"horizontal","refs":["l1"]}]})";

// rest goes in before the closing brace, so it has to be empty or start with a comma.
std::string call_args(const std::string& id, const std::string& rest) {
  return R"({"modelId":")" + id + R"(","sketch":)" + kSketch + rest + "}";
}

TEST(SolveSketchCommand, SolvesWithAndWithoutADragAndChangesNothing) {
  CommandShell s;
  const std::string id = open_part(*s.store);
  // The four forms of the argument: left out, null, an object with named fields, and an array
  // holding the entity, the point and the grab point in that order.
  for (const char* dragged : {"", R"(,"dragged":null)", R"(,"dragged":{"entityId":"l2.end","point":[5,6]})",
                              R"(,"dragged":["l2",[5,1],[4,2]])"}) {
    Log::Entry answer = s.call("solve_sketch", call_args(id, dragged));
    ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
    const auto keys = frame::testing::written_keys(answer.json);
    // Eight keys are written for any solve: entities, status, solved, dof, iterations,
    // maxResidual, regions, and either frame or frameError. The assertion also keeps begin() + 4
    // below in range.
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"entities", "status", "solved", "dof"}));
    // The sketch lies on the base plane XY, which resolves, and it holds just two lines, so there
    // is a frame and no outlines.
    EXPECT_NE(std::find(keys.begin(), keys.end(), "frame"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "frameError"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "outlines"), keys.end());
  }
  Log::Entry dragged = s.call("solve_sketch", call_args(id, R"(,"dragged":{"entityId":"l2.end","point":[5,6]})"));
  // The free end of l2 lands exactly on the dragged point.
  EXPECT_NE(dragged.json.find(R"("end":[5,6])"), std::string::npos) << dragged.json;
  EXPECT_TRUE(s.log->events().empty());
  auto part = s.store->find_part(id).value();
  // The part's state is read under its shared lock. After five solves the revision is still 1.
  std::shared_lock lock(part->state_lock());
  EXPECT_EQ(part->state().revision, 1u);
}

TEST(SketchCommands, RefusalsOfArgumentsAndOfTheCore) {
  CommandShell s;
  const std::string id = open_part(*s.store);
  struct Case {
    const char* name;
    std::string payload;
    std::string answer;
  };
  // Answers that are plain JSON strings come from argument decoding, before the command runs.
  // Answers that are objects with a code come from the command itself.
  const Case cases[] = {
      {"solve_sketch", call_args(id, R"(,"dragged":["l1"])"),
       "\"invalid args `dragged` for command `solve_sketch`: invalid length 1, expected struct DragSpec with 3 elements\""},
      {"solve_sketch", call_args(id, R"(,"dragged":{"entityId":"l1","point":[1,2],"x":1})"),
       "\"invalid args `dragged` for command `solve_sketch`: unknown field `x`, expected one of `entityId`, `point`, "
       "`grab`\""},
      {"solve_sketch", R"({"modelId":")" + id + R"("})",
       "\"invalid args `sketch` for command `solve_sketch`: command solve_sketch missing required key sketch\""},
      {"solve_sketch", R"({"modelId":")" + id + R"(","sketch":{"type":"extrude","id":"e1","sketch":"s1","distance":5}})",
       R"({"code":"bad_request","message":"expected a sketch feature, got a extrude"})"},
      {"solve_sketch", call_args(id, R"(,"dragged":{"entityId":"zz","point":[1,2]})"), ""},
      {"edit_sketch", call_args(id, R"(,"edits":"trim")"),
       R"({"code":"bad_request","message":"edits must be an edit object or an array of them"})"},
      {"edit_sketch", call_args(id, ""),
       "\"invalid args `edits` for command `edit_sketch`: command edit_sketch missing required key edits\""},
      {"edit_sketch", R"({"modelId":"m99","sketch":)" + kSketch + R"(,"edits":[]})",
       R"({"code":"not_found","message":"no open model with id 'm99'"})"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call(c.name, c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << c.payload;
    // Where the text is left open, the code still has to be bad_request, which rules out a
    // decoding refusal.
    if (!c.answer.empty()) {
      EXPECT_EQ(answer.json, c.answer);
    } else {
      EXPECT_EQ(parse(answer.json).find("code")->as_string(), "bad_request") << answer.json;
    }
  }
  EXPECT_TRUE(s.log->events().empty());
}

TEST(EditSketchCommand, OneEditOrAListAnswerTheEditedRelationsThenTheSolve) {
  CommandShell s;
  const std::string id = open_part(*s.store);
  Log::Entry one = s.call("edit_sketch", call_args(id, R"(,"edits":{"edit":"delete","entities":["l1"]})"));
  ASSERT_EQ(one.kind, Log::Entry::kResolved) << one.json;
  Log::Entry list = s.call("edit_sketch", call_args(id, R"(,"edits":[{"edit":"delete","entities":["l1"]}])"));
  // Compares the relations, the entities and the status, and stops before the solver's iteration
  // count and residual. Should the key be missing, find gives npos and substr keeps the whole
  // text.
  EXPECT_EQ(one.json.substr(0, one.json.find("\"iterations\"")), list.json.substr(0, list.json.find("\"iterations\"")));
  const auto keys = frame::testing::written_keys(one.json);
  // With entities in fourth place, right after created, the answer has no notes.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{"constraints", "dimensions", "created", "entities"}));
  auto answer = parse(one.json);
  // Deleting l1 also removes the horizontal constraint that refers to it, and leaves l2 as the one
  // entity.
  EXPECT_TRUE(answer.find("constraints")->as_array().empty());
  ASSERT_EQ(answer.find("entities")->as_array().size(), 1u);

  // An empty list is a valid edit. It still solves the sketch, and created is written as an empty
  // array.
  Log::Entry none = s.call("edit_sketch", call_args(id, R"(,"edits":[])"));
  ASSERT_EQ(none.kind, Log::Entry::kResolved) << none.json;
  EXPECT_NE(none.json.find(R"("created":[],"entities")"), std::string::npos) << none.json;
}

}  // namespace
}  // namespace vantorel::shell::commands::sketches
