/*
 * Drives the control server through a line client: each test sends JSON requests to a
 * ControlHarness and checks the replies, the operation registry and the events the app emitted.
 * Most tests put an executor in place of the real core, one that sleeps, fails or stops on a
 * cancel as the request's params tell it, so timing and outcome are set by the request itself.
 * Expected ids such as op1 rely on each harness starting with a fresh registry. The executors
 * capture locals by reference, so those locals are declared before the harness and outlive it.
 */
#include "shell/control/server/operations.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"
#include "core/operation/scope.hpp"
#include "shell/control/helpers/method_helpers.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
using core::operation::ErrorCode;
using core::operation::OpError;
using std::chrono::milliseconds;

// Stands in for the core: sleeps params.sleepMs (stopping early on a cancel
// request), fails when params.fail is set, and counts its runs.
struct SleepingCore {
  // Atomic because the executor adds to it on the server's worker threads while the test thread
  // reads it.
  std::atomic<int> runs{0};
  ControlExecutor executor() {
    return [this](core::document::ModelStore&, const std::string&, const ControlParams& p) -> ExecutorResult {
      ++runs;
      const json::Value* sleep = p.params.find("sleepMs");
      // Without sleepMs the deadline is now, so the loop below is normally skipped and the call
      // ends at once.
      const auto until = std::chrono::steady_clock::now() + milliseconds(sleep ? sleep->as_number().u64() : 0);
      while (std::chrono::steady_clock::now() < until) {
        // The cancel is seen through the operation scope that recorded_body enters on this same
        // thread. It is asked for about every 2 ms, so a cancelled call ends long before its
        // sleepMs.
        if (core::operation::current_operation_cancelled()) return base::Err(core::operation::cancelled_before_commit_error());
        std::this_thread::sleep_for(milliseconds(2));
      }
      // Only the member's presence counts, so "fail":false would fail as well. The check comes
      // after the sleep, so a call can be both slow and failing.
      if (p.params.find("fail")) return base::Err(OpError::make(ErrorCode::kGeometry, "it broke"));
      // A named model makes the call a committed change with revision 7, read from
      // /report/revision. A dry run names none, so it is recorded as unchanged and announces
      // nothing.
      return ControlOutcome{json::Value(json::Map{{"report", json::Value(json::Map{{"revision", json::Value(7)}})}}),
                            p.dry_run ? std::nullopt : p.model_id};
    };
  }
};

// The default wait of 20 s is longer than the longest sleep used with it (10 s), so a
// still_running answer appears only in tests that pass a shorter wait.
ControlServerOptions options_with(SleepingCore& core, milliseconds reply_wait = milliseconds(20'000)) {
  ControlServerOptions options;
  options.executor = core.executor();
  options.timings.operation_reply = reply_wait;
  return options;
}

// A missing line is recorded as a failure without ending the test, and the caller then gets a null
// value.
json::Value next_reply(testing::LineClient& client) {
  auto line = client.read_line();
  EXPECT_TRUE(line) << "no reply";
  return line ? *json::parse(*line) : json::Value();
}

// The result refers into `reply`, so a temporary passed here may be used only within the same full
// expression. The static null gives a reply without an error something lasting to refer to.
const json::Value& error_of(const json::Value& reply) {
  static const json::Value none;
  const json::Value* e = reply.find("error");
  return e ? *e : none;
}

TEST(ControlOperations, RefusesASecondChangeRepeatsACommittedOneAndKeepsToolsApart) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  auto client = h.admitted();
  client->send_line(R"({"id":1,"method":"apply_operations","params":{"modelId":"m1","ops":[],"requestId":"r1","sleepMs":300}})");
  // Waits up to about 1 s (500 times 2 ms) for the first change to be on record. Requests of one
  // connection can overtake each other, so without this the second might start first and become
  // op1.
  for (int i = 0; i < 500 && h.store->registry()->running().empty(); ++i) std::this_thread::sleep_for(milliseconds(2));
  client->send_line(R"({"id":2,"method":"apply_operations","params":{"modelId":"m1","ops":[]}})");
  const json::Value busy = next_reply(*client);
  EXPECT_EQ(busy.find("id")->as_number().u64(), 2u);
  EXPECT_EQ(error_of(busy).find("code")->as_string(), "busy");
  // rfind from position 0 tests for a prefix. The elapsed time follows it and varies, so the whole
  // message can't be compared.
  EXPECT_EQ(error_of(busy).find("message")->as_string().rfind("model m1 is busy: apply_operations (operation op1) has been running for ", 0), 0u);
  EXPECT_EQ(error_of(busy).find("hint")->as_string(),
            "nothing was applied; wait for it with operation_status (operationId \"op1\"), check the model, then send "
            "your change again");
  const json::Value first = next_reply(*client);
  EXPECT_EQ(first.find("result")->find("operationId")->as_string(), "op1");

  // The repeat leaves out sleepMs and is still recognised: the registry is given the tool, the
  // model and the requestId, not the other params.
  const json::Value again = [&] {
    client->send_line(R"({"id":3,"method":"apply_operations","params":{"modelId":"m1","ops":[],"requestId":"r1"}})");
    return next_reply(*client);
  }();
  EXPECT_EQ(*again.find("result"), *json::parse(R"({"operationId":"op1","replayed":true,"report":{"revision":7}})"));
  // One run in all: neither the busy call nor the repeat reached the executor.
  EXPECT_EQ(core.runs.load(), 1);

  client->send_line(R"({"id":4,"method":"rebuild_part","params":{"modelId":"m1","requestId":"r1"}})");
  EXPECT_EQ(error_of(next_reply(*client)),
            *json::parse(R"({"code":"bad_request","message":"requestId 'r1' belongs to apply_operations (operation op1); use a new requestId"})"));
  EXPECT_EQ(core.runs.load(), 1);
}

// A repeated request answers the record's text with the operation's id and
// the replay's mark set in it, byte for byte as the text read back as a
// value: whole floats, exponents, the largest integers, escapes, an earlier
// "replayed" member replaced, and a result without members.
TEST(ControlOperations, ARepeatedRequestIsAnsweredAsItsRecordReadBack) {
  // The total is the largest 64-bit unsigned integer; going through a double would turn
  // 18446744073709551615 into 18446744073709551616. The empty object checks that members can be
  // added where there is none to follow.
  const json::Value results[] = {
      json::Value(json::Map{{"applied", json::Value(3)},
                            {"offset", json::Value(-4)},
                            {"replayed", json::Value(false)},
                            {"report", json::Value(json::Map{{"revision", json::Value(7)}})},
                            {"scale", json::Value(2.0)},
                            {"text", json::Value("a \"quoted\"\n\u00e9 line")},
                            {"tiny", json::Value(1.5e-7)},
                            {"total", json::Value(std::uint64_t{18446744073709551615u})}}),
      json::Value(json::Map{}),
  };
  for (const json::Value& result : results) {
    ControlServerOptions options;
    options.executor = [&](core::document::ModelStore&, const std::string&, const ControlParams& p) -> ExecutorResult {
      return ControlOutcome{result, p.model_id};
    };
    testing::ControlHarness h(std::move(options));
    auto client = h.admitted();
    client->send_line(R"({"id":1,"method":"apply_operations","params":{"modelId":"m1","ops":[],"requestId":"r1"}})");
    // The first reply must be in before the repeat is sent: a record that is still running is
    // answered by another path than the one that edits the stored text.
    ASSERT_TRUE(client->read_line());
    client->send_line(R"({"id":"again","method":"apply_operations","params":{"modelId":"m1","ops":[],"requestId":"r1"}})");
    const auto again = client->read_line();
    const auto record = h.store->registry()->find("op1");
    ASSERT_TRUE(again && record);
    const json::Value read_back = helpers::OperationLog::replay(*record).value();
    // Compares the raw line, not parsed values, because a difference in number format, escapes or
    // member order would vanish in parsing.
    EXPECT_EQ(*again, json::to_text(json::Value(json::Map{{"id", json::Value("again")}, {"result", read_back}})));
  }
}

// A requestId replays only an attempt that did not fail: the second request with "r" runs the work
// again as op2, while op1 stays readable as failed. The first error carries no operationId, since
// that is added to object results only.
TEST(ControlOperations, AFailedAttemptRunsAgainUnderANewOperation) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  auto client = h.admitted();
  client->send_line(R"({"id":1,"method":"rebuild_part","params":{"modelId":"m1","requestId":"r","fail":true}})");
  EXPECT_EQ(error_of(next_reply(*client)), *json::parse(R"({"code":"geometry","message":"it broke"})"));
  client->send_line(R"({"id":2,"method":"rebuild_part","params":{"modelId":"m1","requestId":"r"}})");
  EXPECT_EQ(next_reply(*client).find("result")->find("operationId")->as_string(), "op2");
  EXPECT_EQ(core.runs.load(), 2);
  client->send_line(R"({"id":3,"method":"operation_status","params":{"operationId":"op1"}})");
  const json::Value failed = *next_reply(*client).find("result");
  EXPECT_EQ(failed.find("status")->as_string(), "failed");
  EXPECT_EQ(failed.find("error")->as_string(), "it broke");
}

TEST(ControlOperations, AnswersStillRunningAndTheChangeFinishesOnItsOwn) {
  SleepingCore core;
  // The reply wait of 50 ms ends well before the 400 ms of work, so the client is answered while
  // the operation goes on.
  testing::ControlHarness h(options_with(core, milliseconds(50)));
  auto client = h.admitted();
  client->send_line(R"({"id":1,"method":"apply_operations","params":{"modelId":"m1","ops":[],"sleepMs":400}})");
  const json::Value late = next_reply(*client);
  EXPECT_EQ(error_of(late),
            *json::parse(R"({"code":"still_running","message":"apply_operations is still running (operation op1, 0 s so far); it will commit or fail on its own","hint":"do not resend it: call operation_status with operationId \"op1\" (and wait seconds) to get committed / failed / cancelled and the revision"})"));
  // The wait is in seconds and is an upper limit, far above the roughly 350 ms of work left;
  // operation_status also caps it at timings.operation_status_max.
  client->send_line(R"({"id":2,"method":"operation_status","params":{"operationId":"op1","wait":10}})");
  const json::Value done = *next_reply(*client).find("result");
  EXPECT_EQ(done.find("status")->as_string(), "committed");
  EXPECT_EQ(done.find("revision")->as_number().u64(), 7u);
  EXPECT_TRUE(done.find("finishedAt"));
}

TEST(ControlOperations, CancelStopsARunningChangeAndRecordsIt) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  auto client = h.admitted();
  client->send_line(R"({"id":1,"method":"apply_operations","params":{"modelId":"m1","ops":[],"sleepMs":10000}})");
  // Cancel once the record exists.
  for (int i = 0; i < 500 && h.store->registry()->running().empty(); ++i) std::this_thread::sleep_for(milliseconds(2));
  client->send_line(R"({"id":2,"method":"operation_status","params":{"operationId":"op1","cancel":true,"wait":10}})");
  json::Value a = next_reply(*client);
  json::Value b = next_reply(*client);
  // The cancelled change and the status request are answered independently, so either reply may
  // come first. After the swap `a` belongs to request 1 and `b` to request 2.
  if (a.find("id")->as_number().u64() == 2) std::swap(a, b);
  EXPECT_EQ(error_of(a).find("code")->as_string(), "cancelled");
  const json::Value& record = *b.find("result");
  EXPECT_EQ(record.find("status")->as_string(), "cancelled");
  EXPECT_TRUE(record.find("cancelRequested")->as_bool());
  // A cancelled call ends as an error, and recorded_body returns on an error before it announces a
  // change.
  for (const auto& [event, payload] : h.app->events_copy()) EXPECT_NE(event, "vantorel://model-changed");
}

// The page learns of an assistant's open by its "started" and "done"
// events and shows it running between them: "started" comes first, however
// quickly the open ends (a file that fails to read ends at once).
TEST(ControlOperations, AnOpenIsAnnouncedAsStartedBeforeItIsDone) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  const std::filesystem::path bad = h.home.root() / "bad.step";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first open reads it.
  std::ofstream(bad) << "not a step file\n";
  auto client = h.admitted();
  const std::string line = R"("method":"open_file","params":{"path":)" +
                           json::to_text(json::Value(bad.string())) + "}}";
  // Repeated because a wrong order would show only in some runs. No requestId is sent, so each
  // open is an operation of its own. "done" is emitted before the reply is handed over, so once
  // the last reply is read the event list is complete.
  for (int i = 1; i <= 40; ++i) {
    client->send_line(R"({"id":)" + std::to_string(i) + "," + line);
    EXPECT_TRUE(next_reply(*client).find("error")) << i;
  }
  std::map<std::string, std::vector<std::string>> phases;  // by operation, in order
  for (const auto& [event, payload] : h.app->events_copy()) {
    if (event != "vantorel://open-event") continue;
    const json::Value e = *json::parse(payload);
    phases[e.find("operationId")->as_string()].push_back(e.find("phase")->as_string());
  }
  ASSERT_EQ(phases.size(), 40u);
  for (const auto& [id, seen] : phases) EXPECT_EQ(seen, (std::vector<std::string>{"started", "done"})) << id;
}

// An open whose model the window did not take (no page yet, a page that
// ran out of time, one that failed to answer) says so beside the model's
// state; one the window took carries no note.
TEST(ControlOperations, AnOpenTheWindowDidNotTakeSaysSo) {
  const std::filesystem::path step =
      std::filesystem::path(VANTOREL_SOURCE_DIR) / "kernel/adapter/import/testdata/cylinder.step";
  // An answer without "shown", such as {}, counts as taken; only shown:false or a failed request
  // brings the note.
  const struct {
    const char* name;
    bool page_ready;
    const char* page_answer;  // what the page answers adopt_model with; none: it never answers
    bool noted;
  } cases[] = {
      {"no page yet", false, nullptr, true},
      {"the page took it", true, "{}", false},
      {"the page ran out of time", true, R"({"shown":false})", true},
  };
  for (const auto& c : cases) {
    SleepingCore core;
    testing::ControlHarness h(options_with(core));
    if (c.page_ready) h.bridge->mark_ready();
    std::atomic<bool> done{false};
    // The page: answers each adopt_model the bridge sends.
    std::thread page([&] {
      // events_copy returns the whole list each time, so `seen` keeps a request from being
      // answered twice.
      std::size_t seen = 0;
      while (!done.load()) {
        const auto events = h.app->events_copy();
        for (; seen < events.size(); ++seen) {
          if (events[seen].first != "vantorel://ui-request" || c.page_answer == nullptr) continue;
          const json::Value request = *json::parse(events[seen].second);
          if (request.find("method")->as_string() != "adopt_model") continue;
          // This requestId is the bridge's own number for its question to the page, not the
          // requestId of a client's call.
          h.bridge->resolve(request.find("requestId")->as_number().u64(), *json::parse(c.page_answer));
        }
        std::this_thread::sleep_for(milliseconds(5));
      }
    });
    auto client = h.admitted();
    client->send_line(R"({"id":1,"method":"open_file","params":{"path":)" + json::to_text(json::Value(step.string())) +
                      "}}");
    const json::Value reply = next_reply(*client);
    // The thread is ended before the first ASSERT, which returns from the test on failure;
    // destroying a thread that is still joinable would terminate the whole program.
    done = true;
    page.join();
    const json::Value* result = reply.find("result");
    ASSERT_NE(result, nullptr) << c.name << ": " << json::to_text(reply);
    EXPECT_TRUE(result->find("modelId")) << c.name;
    const json::Value* note = result->find("windowNote");
    EXPECT_EQ(note != nullptr, c.noted) << c.name << ": " << json::to_text(reply);
    if (note) {
      EXPECT_NE(note->as_string().find("the window has not shown this model yet"), std::string::npos);
    }
  }
}

TEST(ControlOperations, ListsUnknownIdsAsNotFoundAndTheRestNewestFirst) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  auto client = h.admitted();
  for (int i = 1; i <= 2; ++i) {
    client->send_line(R"({"id":1,"method":"rebuild_part","params":{"modelId":"m)" + std::to_string(i) + "\"}}");
    next_reply(*client);
  }
  // A wait that is not above zero is ignored, so -3 is taken as no wait.
  client->send_line(R"({"id":3,"method":"operation_status","params":{"operationId":"op9","wait":-3}})");
  EXPECT_EQ(error_of(next_reply(*client)),
            *json::parse(R"x({"code":"not_found","message":"no operation with that id (ids are kept for the last 64 finished operations of this app session)"})x"));
  // A null operationId is still present, so the requestId beside it is not looked at; as null is
  // no string, the answer is the list.
  client->send_line(R"({"id":4,"method":"operation_status","params":{"operationId":null,"requestId":"x"}})");
  const json::Value list = *next_reply(*client).find("result");
  const auto& rows = list.find("operations")->as_array();
  ASSERT_EQ(rows.size(), 2u);
  // op2 finished last; had both finished in the same millisecond, the later started would still
  // come first.
  EXPECT_EQ(rows[0].find("operationId")->as_string(), "op2");
  EXPECT_EQ(rows[1].find("operationId")->as_string(), "op1");
}

TEST(ControlOperations, VersionBlockRefusesEditsBeforeTheirArgumentsButNotTheRest) {
  SleepingCore core;
  auto options = options_with(core);
  options.hooks.version_blocked = [] { return true; };
  testing::ControlHarness h(std::move(options));
  auto client = h.admitted();
  // The params lack a modelId and give a number for ops, yet the answer is version_blocked, so the
  // block is decided before the arguments are checked.
  client->send_line(R"({"id":1,"method":"apply_operations","params":{"ops":5}})");
  EXPECT_EQ(error_of(next_reply(*client)).find("code")->as_string(), "version_blocked");
  client->send_line(R"({"id":2,"method":"rebuild_part","params":{"modelId":"m1"}})");
  EXPECT_TRUE(next_reply(*client).find("result"));
  EXPECT_EQ(core.runs.load(), 1);
}

TEST(ControlSession, AnswersAQuickRequestBeforeASlowOne) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  auto client = h.admitted();
  // Both requests read the same model, and neither is refused as busy.
  client->send_line(R"({"id":"slow","method":"get_document","params":{"modelId":"m1","sleepMs":300}})");
  client->send_line(R"({"id":"fast","method":"get_document","params":{"modelId":"m1"}})");
  EXPECT_EQ(next_reply(*client).find("id")->as_string(), "fast");
  EXPECT_EQ(next_reply(*client).find("id")->as_string(), "slow");
}

TEST(ControlSession, BadUtf8EndsReadingButRunningRequestsStillAnswer) {
  SleepingCore core;
  testing::ControlHarness h(options_with(core));
  auto client = h.admitted();
  client->send_line(R"({"id":1,"method":"get_document","params":{"modelId":"m1","sleepMs":200}})");
  // The byte 0xff never occurs in UTF-8, so this line can't be decoded. The first request is still
  // asleep then, and its reply has to come out after reading has ended.
  client->send("\xff\xfe\n");
  client->send_line(R"({"id":2,"method":"get_document","params":{"modelId":"m1"}})");  // never read
  EXPECT_EQ(next_reply(*client).find("id")->as_number().u64(), 1u);
  EXPECT_TRUE(client->closed_by_server());
  EXPECT_EQ(core.runs.load(), 1);
}

TEST(ControlOperations, TheServersEndWaitsForWorkGoingOnPastItsReplyAndTakesNoMore) {
  // An edit whose reply ran out of patience goes on; it ends once the test lets it.
  std::atomic<bool> let_go{false};
  std::atomic<bool> committed{false};
  ControlServerOptions options;
  options.timings.operation_reply = milliseconds(20);
  options.executor = [&](core::document::ModelStore&, const std::string&, const ControlParams& p) -> ExecutorResult {
    // The limit of 30,000 rounds of 2 ms, about 60 s, lets the worker end even if the test never
    // releases it.
    for (int i = 0; i < 30'000 && !let_go; ++i) std::this_thread::sleep_for(milliseconds(2));
    committed = true;
    return ControlOutcome{json::Value(json::Map{{"report", json::Value(json::Map{{"revision", json::Value(2)}})}}), p.model_id};
  };
  testing::ControlHarness h(std::move(options));
  auto client = h.admitted();
  client->send_line(R"({"id":1,"method":"apply_operations","params":{"modelId":"m1","ops":[]}})");
  EXPECT_EQ(error_of(next_reply(*client)).find("code")->as_string(), "still_running");

  h.server->stop();
  // With no time to wait the answer is false, because the edit is still held back although its
  // client was answered long ago.
  EXPECT_FALSE(h.server->finish_running_work(milliseconds(0)));
  EXPECT_FALSE(committed.load());
  let_go = true;
  EXPECT_TRUE(h.server->finish_running_work(milliseconds(60'000)));
  EXPECT_TRUE(committed.load());

  // Once ended, work handed over is not started.
  RunningWork work;
  // Each begin that returns true needs its end, or stop_and_wait would find work still running.
  // After the stop begin returns false, and spawn_body then leaves the body unrun and lets its
  // keeper answer.
  EXPECT_TRUE(work.begin());
  work.end();
  EXPECT_TRUE(work.stop_and_wait(milliseconds(0)));
  EXPECT_FALSE(work.begin());
}

}  // namespace
}  // namespace vantorel::shell::control
