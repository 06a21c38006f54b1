/*
 * Drives undo, redo, apply_operations and rebuild_part by name through a CommandShell, then checks
 * the reply text and the log, which records events and answers in the order they happen. Except
 * for the test of undo and redo arguments, each test opens the part from open_block directly in
 * the shell's store. Several checks use fixed positions in the log, so adding a call in the middle
 * of a test shifts the indexes after it.
 */
#include "shell/commands/documents/part_edit_commands.hpp"

#include <gtest/gtest.h>

#include "core/document/store/part_edits.hpp"
#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::documents {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;

// Opens a part with a 20 by 10 rectangle in sketch s1, extruded by 5 as e1, and returns the new
// model's id. Tests rely on the name "p", on the feature e1 and on the revision being 1 after
// opening.
std::string open_block(doc::ModelStore& store) {
  auto document = core::part::read_part_document(
      parse(R"({"schema":"vantorel.part/1","name":"p","features":[)"
            R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
            R"({"id":"e1","type":"extrude","sketch":"s1","distance":5}]})"));
  return doc::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

// Bad arguments are answered with a plain JSON string, not with the {code, message} object of a
// command that ran and failed. The rows cover a missing key, an explicit null and a wrong type,
// which have different messages.
TEST(UndoRedoCommands, ArgumentsAreRefusedInPlainTextBeforeAnyWork) {
  CommandShell s;
  struct Case {
    const char* name;
    const char* payload;
    const char* rejection;
  };
  const Case cases[] = {
      {"undo", "{}", R"("invalid args `modelId` for command `undo`: command undo missing required key modelId")"},
      {"redo", R"({"modelId":null})",
       R"("invalid args `modelId` for command `redo`: invalid type: null, expected a string")"},
      {"undo", R"({"modelId":5})",
       R"("invalid args `modelId` for command `undo`: invalid type: integer `5`, expected a string")"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call(c.name, c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, c.rejection);
  }
  // The rejected answers are not events, so this list stays empty although three calls were made.
  EXPECT_TRUE(s.log->events().empty());
}

TEST(UndoRedoCommands, FailuresAnswerTheErrorBodyAndEmitNothing) {
  CommandShell s;
  const std::string id = open_block(*s.store);
  struct Case {
    const char* name;
    std::string payload;
    const char* body;
  };
  // The first row also carries an unknown key, "extra", and still gets as far as the undo itself:
  // extra arguments are ignored, not refused.
  const Case cases[] = {
      {"undo", R"({"modelId":")" + id + R"(","extra":[1]})", R"({"code":"bad_request","message":"nothing to undo"})"},
      {"redo", R"({"modelId":")" + id + R"("})", R"({"code":"bad_request","message":"nothing to redo"})"},
      {"undo", R"({"modelId":"m999"})", R"({"code":"not_found","message":"no open model with id 'm999'"})"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call(c.name, c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, c.body);
  }
  EXPECT_TRUE(s.log->events().empty());
}

TEST(UndoRedoCommands, StepAnnounceTheRestoredStateBeforeAnswering) {
  CommandShell s;
  const std::string id = open_block(*s.store);
  // Applied on the store directly, not through the command, so the rename leaves nothing in the
  // log and the four entries counted below come from undo and redo alone. The last two arguments
  // are dry_run false and strict true.
  ASSERT_TRUE(doc::apply_part_operations(*s.store, id,
                                         parse(R"([{"op":"rename_part","name":"renamed"}])").as_array(), false, true));
  Log::Entry undone = s.call("undo", R"({"modelId":")" + id + R"("})");
  ASSERT_EQ(undone.kind, Log::Entry::kResolved) << undone.json;
  auto answer = parse(undone.json);
  EXPECT_EQ(answer.find("document")->find("name")->as_string(), "p");
  EXPECT_TRUE(answer.find("report")->is_object());

  Log::Entry redone = s.call("redo", R"({"modelId":")" + id + R"("})");
  ASSERT_EQ(redone.kind, Log::Entry::kResolved) << redone.json;
  EXPECT_EQ(parse(redone.json).find("document")->find("name")->as_string(), "renamed");

  // event, answer, event, answer: each event describes the state its answer holds
  auto entries = s.log->copy();
  ASSERT_EQ(entries.size(), 4u);
  // The events sit at 0 and 2, and i + 1 is the answer to the same command: undo gives entries 0
  // and 1, redo gives 2 and 3.
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(entries[i].kind, Log::Entry::kEvent);
    EXPECT_EQ(entries[i].name, "vantorel://model-changed");
    auto payload = parse(entries[i].json);
    EXPECT_EQ(payload.find("modelId")->as_string(), id);
    // A change made by the page's own command carries no "source" member.
    EXPECT_EQ(payload.find("source"), nullptr);
    EXPECT_EQ(*payload.find("document")->find("name"), *parse(entries[i + 1].json).find("document")->find("name"));
  }
}

// `rest` must be empty or start with a comma: id m1 and rest ,"ops":[] give
// {"modelId":"m1","ops":[]}.
std::string with_id(const std::string& id, const std::string& rest) {
  return R"({"modelId":")" + id + "\"" + rest + "}";
}

std::vector<std::string> keys_of(const std::string& text) { return frame::testing::written_keys(text); }

TEST(ApplyOperationsCommand, FailureRowsAreByteExactAndChangeNothing) {
  CommandShell s;
  const std::string id = open_block(*s.store);
  struct Case {
    std::string payload;
    bool plain;
    const char* answer;
  };
  const Case cases[] = {
      {with_id(id, R"(,"ops":{"op":"rename_part"})"), true,
       R"("invalid args `ops` for command `apply_operations`: invalid type: map, expected a sequence")"},
      {with_id(id, R"(,"ops":[],"dryRun":"true")"), true,
       R"("invalid args `dryRun` for command `apply_operations`: invalid type: string \"true\", expected a boolean")"},
      {R"({"ops":[]})", true,
       R"("invalid args `modelId` for command `apply_operations`: command apply_operations missing required key modelId")"},
      {with_id(id, R"(,"ops":[{"op":"rename_part","name":"q"},{"op":"no_such_op","id":"f9"}])"), false,
       nullptr},  // checked below: strict by default
      {with_id("m999", R"(,"ops":[])"), false, R"({"code":"not_found","message":"no open model with id 'm999'"})"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call("apply_operations", c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    // A null answer marks the one row that is checked member by member below, because only the
    // start of its message is fixed here.
    if (c.answer != nullptr) {
      EXPECT_EQ(answer.json, c.answer);
      continue;
    }
    auto body = parse(answer.json);
    EXPECT_EQ(body.find("code")->as_string(), "bad_request");
    // Positions count from 0, so the bad second operation is reported as 1.
    EXPECT_EQ(body.find("opIndex")->as_number().u64(), 1u);
    EXPECT_EQ(body.find("featureId")->as_string(), "f9");
    EXPECT_EQ(body.find("hint")->as_string(), "nothing was applied; fix this op and resend the whole transaction");
    EXPECT_EQ(body.find("message")->as_string().rfind("op 1: invalid op: ", 0), 0u) << answer.json;
  }
  EXPECT_TRUE(s.log->events().empty());
  auto part = s.store->find_part(id).value();
  // The valid rename ahead of the bad operation must leave no trace: the name is still "p" and the
  // revision still 1. The shared lock is held while the state is read.
  std::shared_lock lock(part->state_lock());
  EXPECT_EQ(part->state().document.name, "p");
  EXPECT_EQ(part->state().revision, 1u);
}

TEST(ApplyOperationsCommand, OnlyACommittedBatchIsAnnounced) {
  CommandShell s;
  const std::string id = open_block(*s.store);

  Log::Entry empty = s.call("apply_operations", with_id(id, R"(,"ops":[],"dryRun":null,"strict":null)"));
  ASSERT_EQ(empty.kind, Log::Entry::kResolved) << empty.json;
  EXPECT_EQ(keys_of(empty.json),
            (std::vector<std::string>{"document", "report", "applied", "opErrors", "committed", "dryRun"}));
  // An empty batch succeeds without committing, even though it is no dry run, so it sends no
  // event.
  EXPECT_NE(empty.json.find(R"("applied":0,"opErrors":[],"committed":false,"dryRun":false})"), std::string::npos);

  Log::Entry dry = s.call("apply_operations",
                          with_id(id, R"(,"ops":[{"op":"update_feature","id":"e1","patch":{"distance":8}}],"dryRun":true)"));
  ASSERT_EQ(dry.kind, Log::Entry::kResolved) << dry.json;
  EXPECT_NE(dry.json.find(R"("committed":false,"dryRun":true})"), std::string::npos) << dry.json;
  // A dry run commits nothing but still refers to a preview mesh under the model's id.
  EXPECT_NE(dry.json.find("mesh/" + id + "/preview"), std::string::npos);
  EXPECT_TRUE(s.log->events().empty());

  // With strict false the unknown operation is skipped and reported while the rename before it
  // goes through, so applied is 1 and committed is true.
  Log::Entry lenient = s.call(
      "apply_operations",
      with_id(id, R"(,"ops":[{"op":"rename_part","name":"q"},{"op":"bogus","id":"x1"}],"strict":false)"));
  ASSERT_EQ(lenient.kind, Log::Entry::kResolved) << lenient.json;
  auto answer = parse(lenient.json);
  EXPECT_EQ(answer.find("applied")->as_number().u64(), 1u);
  EXPECT_TRUE(answer.find("committed")->as_bool());
  const auto& errors = answer.find("opErrors")->as_array();
  ASSERT_EQ(errors.size(), 1u);
  // The searched text is 12 characters long, so adding 11 keeps its "[" as the first character.
  // The cut below ends at the first "]", which works as long as the error row itself contains
  // none.
  const std::string error_text = lenient.json.substr(lenient.json.find(R"("opErrors":[)") + 11);
  EXPECT_EQ(frame::testing::written_keys(error_text.substr(0, error_text.find(']') + 1), 2),
            (std::vector<std::string>{"opIndex", "featureId", "message"}));
  auto entries = s.log->copy();
  // Three answers and one event: 0 answers the empty batch, 1 the dry run, 2 is the event of the
  // lenient batch and 3 its answer.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].kind, Log::Entry::kEvent);
  EXPECT_EQ(parse(entries[2].json).find("document")->find("name")->as_string(), "q");

  // The preview was no step: undo goes back over the committed batch.
  Log::Entry undone = s.call("undo", with_id(id, ""));
  EXPECT_EQ(parse(undone.json).find("document")->find("name")->as_string(), "p");
}

TEST(RebuildPartCommand, AnswersDocumentThenReportAndAnnounces) {
  CommandShell s;
  const std::string id = open_block(*s.store);
  // Leaving `force` out, setting it and passing null must all succeed and send one event each,
  // which gives the three counted below.
  for (const char* force : {"", R"(,"force":true)", R"(,"force":null)"}) {
    Log::Entry rebuilt = s.call("rebuild_part", with_id(id, force));
    ASSERT_EQ(rebuilt.kind, Log::Entry::kResolved) << rebuilt.json;
    EXPECT_EQ(keys_of(rebuilt.json), (std::vector<std::string>{"document", "report"}));
  }
  EXPECT_EQ(s.log->events().size(), 3u);
  // A number is not converted to a bool, so 1 is refused before any rebuild.
  Log::Entry refused = s.call("rebuild_part", with_id(id, R"(,"force":1)"));
  EXPECT_EQ(refused.json,
            R"("invalid args `force` for command `rebuild_part`: invalid type: integer `1`, expected a boolean")");
}

}  // namespace
}  // namespace vantorel::shell::commands::documents
