#include "shell/commands/frame/command.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::frame {
namespace {

using core::operation::ErrorCode;
using core::operation::OpError;
using testing::CommandShell;
using testing::Log;

std::string open_empty_part(core::document::ModelStore& store) {
  auto document = core::part::read_part_document(testing::parse(R"({"schema":"vantorel.part/1","name":"p"})"));
  return core::document::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

// Starts a command with `plan` as the dispatcher would and waits for its answer.
Log::Entry run(CommandShell& s, CommandPlan<int> plan) {
  Args args;
  auto log = s.log;
  auto reply = std::make_shared<Reply>([log](bool ok, std::string json) {
    log->add({ok ? Log::Entry::kResolved : Log::Entry::kRejected, "", std::move(json)});
  });
  CommandCall call{s.shell, "test", args, *reply, reply};
  start_command<int>(call, std::move(plan));
  reply.reset();  // the command keeps its own
  return s.log->wait_answer(++s.answers);
}

TEST(StartCommand, AnswersTheWrittenTextOrThePlainRefusalOfTheWriter) {
  CommandShell s;
  Log::Entry ok = run(s, {.body = [] { return Outcome<int>(4); },
                          .answer = [](int& v) -> Written { return "{\"v\":" + std::to_string(v) + "}"; }});
  EXPECT_EQ(ok.kind, Log::Entry::kResolved);
  EXPECT_EQ(ok.json, R"({"v":4})");
  Log::Entry refused = run(s, {.body = [] { return Outcome<int>(4); },
                               .answer = [](int&) -> Written { return base::Err(std::string("bad \"number\"")); }});
  EXPECT_EQ(refused.kind, Log::Entry::kRejected);
  EXPECT_EQ(refused.json, R"("bad \"number\"")");
}

// The core answers its own failures having changed nothing: no event. A task
// that dies may have died after the core committed: the page hears of the
// model anyway, before the failure.
TEST(StartCommand, OnlyATaskFailureOfAModelChangingCommandAnnouncesTheModel) {
  CommandShell s;
  const std::string id = open_empty_part(*s.store);
  OpError refused = OpError::make(ErrorCode::kBadRequest, "nothing to undo");
  Log::Entry failed = run(s, {.body = [&] { return Outcome<int>(base::Err(refused)); },
                              .answer = [](int&) -> Written { return std::string("1"); },
                              .changes_model = id});
  EXPECT_EQ(failed.json, R"({"code":"bad_request","message":"nothing to undo"})");
  EXPECT_TRUE(s.log->events().empty());

  Log::Entry died = run(s, {.body = []() -> Outcome<int> { throw std::logic_error("after commit"); },
                            .answer = [](int&) -> Written { return std::string("1"); },
                            .changes_model = id});
  EXPECT_EQ(died.kind, Log::Entry::kRejected);
  EXPECT_NE(died.json.find(R"(panicked with message \"after commit\")"), std::string::npos) << died.json;
  auto entries = s.log->copy();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].kind, Log::Entry::kEvent);
  EXPECT_EQ(testing::parse(entries[1].json).find("modelId")->as_string(), id);

  // A command that changes no model stays silent when its task dies.
  run(s, {.body = []() -> Outcome<int> { throw std::logic_error("x"); },
          .answer = [](int&) -> Written { return std::string("1"); }});
  EXPECT_EQ(s.log->events().size(), 1u);
}

}  // namespace
}  // namespace vantorel::shell::commands::frame
