/*
 * Runs undo and redo on real parts in a store and compares the live state with snapshots taken on
 * the way. The tests cover which states count as unsaved, the refusals on empty histories, the
 * reuse of earlier results, exact restoration after many kinds of edit, and the limits on both
 * histories. Edits go through apply_part_operations, so the stacks that undo_redo consumes are the
 * ones real edits fill.
 */
#include "core/document/assemblies/undo_redo.hpp"

#include <gtest/gtest.h>

#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/part_edits.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using operation::ErrorCode;

// A copy of what a step may change, with the histories reduced to their lengths, so that it can be
// compared after the part has moved on.
struct State {
  part::PartDocument document;
  ResultHandle result;
  std::uint64_t revision;
  std::size_t undo;
  std::size_t redo;
};
// Takes the state lock itself, so callers call it before they lock the part for their own reads.
State state_of(const OpenPart& part) {
  std::shared_lock lock(part.state_lock());
  const PartState& s = part.state();
  return {s.document, s.result, s.revision, s.undo.size(), s.redo.size()};
}

// Undo and redo back to the state the file holds leave nothing unsaved;
// every other state of the history is a change of the file, whatever
// steps led there.
TEST(UndoRedo, BackAtTheSavedStateNothingIsUnsaved) {
  struct Case {
    const char* steps;  // e: edit, s: save, u: undo, r: redo
    bool unsaved;
  };
  // "seueu" shows the saved mark travelling: save at revision 1, edit to 2, undo to 3 (the mark
  // moves to 3), edit to 4, undo to 5 (the mark moves to 5), so nothing is unsaved. In "sesu" the
  // second save marks revision 2 and the undo returns to the state of revision 1, so the part
  // differs from its file.
  const Case cases[] = {
      {"seu", false},   {"seeuu", false}, {"seeu", true},   {"seur", true},
      {"seuru", false}, {"sesu", true},   {"sesur", false}, {"seueu", false},
      {"seue", true},   {"esu", true},    {"eesuur", true}, {"eesuurr", false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ModelStore store(real_kernel());
    const std::string id = open_small_part(store);
    auto part = part_of(store, id);
    int edits = 0;
    for (const char* step = c.steps; *step != 0; ++step) {
      if (*step == 'e') {
        // A fresh parameter name per edit (w0, w1, ...) makes each 'e' a real change of the
        // document.
        const std::string op =
            R"([{"op":"set_parameter","name":"w)" + std::to_string(edits++) + R"(","value":4}])";
        ASSERT_TRUE(apply_part_operations(store, id, ops_from(op.c_str()), false, true)) << c.steps;
      } else if (*step == 's') {
        ASSERT_TRUE(save_part(store, id, (folder.path() / "part.vtpt").string())) << c.steps;
      } else {
        ASSERT_TRUE(undo_redo(store, id, *step == 'u')) << c.steps;
      }
    }
    std::shared_lock lock(part->state_lock());
    const PartState& s = part->state();
    // The same test a reader of the state would make: a part is unsaved when it has no saved
    // revision or when that differs from the current one.
    EXPECT_EQ(!s.saved_revision || *s.saved_revision != s.revision, c.unsaved) << c.steps;
  }
}

TEST(UndoRedo, EmptyHistoriesAreRefused) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto undone = undo_redo(store, id, true);
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(undone.error().message, "nothing to undo");
  EXPECT_FALSE(undone.error().hint);
  ASSERT_TRUE(apply_part_operations(store, id, ops_from(R"([{"op":"rename_part","name":"q"}])"), false, true));
  auto redone = undo_redo(store, id, false);
  ASSERT_FALSE(redone);
  EXPECT_EQ(redone.error().message, "nothing to redo");
  // The part opens at revision 1 and the rename makes it 2, so neither the refused undo nor the
  // refused redo used up a revision.
  EXPECT_EQ(state_of(*part_of(store, id)).revision, 2u);
  EXPECT_EQ(undo_redo(store, "m999", true).error().code, ErrorCode::kNotFound);
}

TEST(UndoRedo, StepsBackAndForwardWithTheSameResults) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  const State opened = state_of(*part);
  ASSERT_TRUE(apply_part_operations(
      store, id, ops_from(R"([{"op":"add_feature","feature":{"id":"e2","type":"extrude","sketch":"s1","distance":3}}])"),
      false, true));
  const State edited = state_of(*part);
  ASSERT_EQ(edited.revision, 2u);

  auto undone = undo_redo(store, id, true);
  ASSERT_TRUE(undone) << undone.error().message;
  const State back = state_of(*part);
  EXPECT_EQ(back.document, opened.document);
  // Handles are compared, not geometry: an equal handle means the stored result itself came back.
  EXPECT_EQ(back.result, opened.result);  // restored, not regenerated
  EXPECT_EQ(back.revision, 3u);
  EXPECT_EQ(back.undo, 0u);
  EXPECT_EQ(back.redo, 1u);
  ASSERT_TRUE(undone.value().is_object());
  const auto* document = undone.value().find("document");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(*document, part::to_json_value(opened.document));
  EXPECT_NE(undone.value().find("report"), nullptr);

  auto redone = undo_redo(store, id, false);
  ASSERT_TRUE(redone) << redone.error().message;
  const State forward = state_of(*part);
  EXPECT_EQ(forward.document, edited.document);
  EXPECT_EQ(forward.result, edited.result);
  EXPECT_EQ(forward.revision, 4u);
  EXPECT_EQ(forward.undo, 1u);
  EXPECT_EQ(forward.redo, 0u);
  std::shared_lock lock(part->state_lock());
  // The result history records the redo as a new revision, 4, although its result is the one first
  // made for revision 2.
  EXPECT_EQ(part->state().result_history.back(), std::make_pair(std::uint64_t{4}, edited.result));
}

// History entries share the pieces of a document that equal their
// neighbour's; every kind of edit must still step back and forth to exactly
// the state it replaced, through more edits than the history keeps.
TEST(UndoRedo, EveryKindOfEditStepsBackAndForthToItsExactState) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  const std::vector<std::string> edits = {
      R"({"op":"add_feature","feature":{"id":"s2","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":4,"height":4,"center":[30,0]}]}})",
      R"({"op":"add_feature","feature":{"id":"e2","type":"extrude","sketch":"s2","distance":2}})",
      R"({"op":"update_feature","id":"e2","patch":{"distance":3}})",
      R"({"op":"set_parameter","name":"d","value":4})",
      R"({"op":"update_feature","id":"e1","patch":{"distance":"d"}})",
      R"({"op":"set_parameter","name":"d","value":6})",
      R"({"op":"move_feature","id":"s2","after":"s1"})",
      R"({"op":"suppress_feature","id":"e2","suppressed":true})",
      R"({"op":"rename_part","name":"round <r>"})",
      R"({"op":"set_material","material":"aluminium_6061"})",
      R"({"op":"set_rollback","to":"e1"})",
      R"({"op":"set_rollback"})",
      R"({"op":"delete_feature","id":"e2"})",
      R"({"op":"update_feature","id":"e1","patch":{"distance":5}})",
      R"({"op":"delete_parameter","name":"d"})",
      R"({"op":"delete_feature","id":"s2"})",
      R"({"op":"set_material"})",
  };
  // More edits than the history keeps, so that its oldest entries go too;
  // each round ends with the part it started from.
  std::vector<part::PartDocument> states = {state_of(*part).document};
  // An ASSERT inside a lambda leaves just the lambda, which is why the loop below and the line
  // after it ask HasFatalFailure.
  const auto edit = [&](const std::string& op) {
    auto done = apply_part_operations(store, id, ops_from(("[" + op + "]").c_str()), false, true);
    ASSERT_TRUE(done) << op << ": " << done.error().message;
    states.push_back(state_of(*part).document);
  };
  // Rounds run to their end, so the list finishes with at least kHistoryLimit + 21 states. That
  // leaves states[last - j] in range for each j up to the limit.
  for (int round = 0; states.size() <= kHistoryLimit + 20 && !HasFatalFailure(); ++round) {
    for (std::string op : edits) {
      // op is a copy, so the "<r>" pattern survives for the next round. The round number makes the
      // rename a real change each time round.
      if (const auto at = op.find("<r>"); at != std::string::npos) op.replace(at, 3, std::to_string(round));
      edit(op);
    }
  }
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t last = states.size() - 1;
  for (std::size_t j = 1; j <= kHistoryLimit; ++j) {
    auto undone = undo_redo(store, id, true);
    ASSERT_TRUE(undone) << undone.error().message;
    // After j undos the part must equal the state j places before the last.
    ASSERT_EQ(state_of(*part).document, states[last - j]) << "undo " << j;
  }
  // The limit's worth of undos has emptied the stack even though older states were recorded in
  // this test; their entries have been dropped.
  EXPECT_EQ(undo_redo(store, id, true).error().message, "nothing to undo");
  // Testing before decrementing lets the unsigned j run from kHistoryLimit - 1 down to 0 without
  // wrapping below zero.
  for (std::size_t j = kHistoryLimit; j-- > 0;) {
    auto redone = undo_redo(store, id, false);
    ASSERT_TRUE(redone) << redone.error().message;
    ASSERT_EQ(state_of(*part).document, states[last - j]) << "redo to " << j;
  }
  EXPECT_EQ(undo_redo(store, id, false).error().message, "nothing to redo");
  // Half way back, an edit starts a new line of history from there.
  for (int j = 0; j < 50; ++j) ASSERT_TRUE(undo_redo(store, id, true));
  edit(R"({"op":"rename_part","name":"branch"})");
  ASSERT_TRUE(undo_redo(store, id, true));
  // The branch edit appended one more state, but last was fixed before it, so last - 50 still
  // names the state the branch started from.
  EXPECT_EQ(state_of(*part).document, states[last - 50]);
}

TEST(UndoRedo, ResultHistoryKeepsTheLastSixteenRevisions) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  ASSERT_TRUE(apply_part_operations(store, id, ops_from(R"([{"op":"rename_part","name":"q"}])"), false, true));
  // Even steps undo and odd ones redo, so the one edit swings back and forth: nine undos and eight
  // redos, ending undone.
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(undo_redo(store, id, i % 2 == 0));
  auto part = part_of(store, id);
  std::shared_lock lock(part->state_lock());
  const PartState& s = part->state();
  EXPECT_EQ(s.revision, 19u);
  ASSERT_EQ(s.result_history.size(), kResultHistoryLimit);
  // Opening gives revision 1, the rename 2 and the seventeen steps 3 to 19. The last sixteen of
  // these are 4 to 19, so 4 is the oldest kept.
  EXPECT_EQ(s.result_history.front().first, 4u);
  EXPECT_EQ(s.undo.size() + s.redo.size(), 1u);
}

}  // namespace
}  // namespace vantorel::core::document
