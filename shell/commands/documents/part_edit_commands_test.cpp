#include "shell/commands/documents/part_edit_commands.hpp"

#include <gtest/gtest.h>

#include "core/document/store/part_edits.hpp"
#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame/frame_test_support.hpp"

namespace vantorel::shell::commands::documents {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;

std::string open_block(doc::ModelStore& store) {
  auto document = core::part::read_part_document(
      parse(R"({"schema":"vantorel.part/1","name":"p","features":[)"
            R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
            R"({"id":"e1","type":"extrude","sketch":"s1","distance":5}]})"));
  return doc::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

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
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(entries[i].kind, Log::Entry::kEvent);
    EXPECT_EQ(entries[i].name, "vantorel://model-changed");
    auto payload = parse(entries[i].json);
    EXPECT_EQ(payload.find("modelId")->as_string(), id);
    EXPECT_EQ(payload.find("source"), nullptr);
    EXPECT_EQ(*payload.find("document")->find("name"), *parse(entries[i + 1].json).find("document")->find("name"));
  }
}

}  // namespace
}  // namespace vantorel::shell::commands::documents
