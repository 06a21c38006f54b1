/*
 * Runs bodies through run_blocking on real runtimes and checks what reaches the continuation, on
 * which thread, and how thrown errors and shutdown are told. Each runtime has a single worker, so
 * that thread can be recognised by its id and a body that held it would stop other tasks from
 * running.
 */
#include "shell/commands/frame/run_blocking.hpp"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::shell::commands::frame {
namespace {

using core::operation::ErrorCode;
using core::operation::OpError;

struct Ended {
  Outcome<int> outcome = 0;
  bool task_failed = false;
  std::thread::id then_thread;
};

// Blocks the calling thread until `then` has run, which is what keeps the promise captured by
// reference alive. Calling it from the runtime's only worker would deadlock, since `then` needs
// that thread.
Ended run(Runtime& runtime, std::function<Outcome<int>()> body) {
  std::promise<Ended> ended;
  run_blocking<int>(runtime, std::move(body), [&](Outcome<int> outcome, bool task_failed) {
    ended.set_value({std::move(outcome), task_failed, std::this_thread::get_id()});
  });
  return ended.get_future().get();
}

TEST(RunBlocking, HandsTheBodysResultAndErrorBackUnchangedOnAWorker) {
  Runtime runtime(1);
  std::thread::id body_thread;
  std::promise<std::thread::id> worker;
  // With one worker, the id seen by this task is the one `then` must report later, and one the
  // body must not have.
  runtime.spawn([&] { worker.set_value(std::this_thread::get_id()); });
  const std::thread::id worker_thread = worker.get_future().get();

  Ended ok = run(runtime, [&]() -> Outcome<int> {
    body_thread = std::this_thread::get_id();
    return 42;
  });
  ASSERT_TRUE(ok.outcome);
  EXPECT_EQ(*ok.outcome, 42);
  EXPECT_FALSE(ok.task_failed);
  EXPECT_EQ(ok.then_thread, worker_thread);
  EXPECT_NE(body_thread, worker_thread);

  OpError error = OpError::make(ErrorCode::kGeometry, "feature 'e1' (extrude) failed: no profile");
  // The optional fields are filled so that the comparison covers more than the code and the
  // message.
  error.hint = "h";
  error.feature_id = "e1";
  error.op_index = 3;
  Ended failed = run(runtime, [&]() -> Outcome<int> { return base::Err(error); });
  ASSERT_FALSE(failed.outcome);
  EXPECT_EQ(failed.outcome.error(), error);
  EXPECT_FALSE(failed.task_failed);
}

TEST(RunBlocking, ABodyThatThrowsEndsAsTheTasksInternalError) {
  struct Case {
    std::function<Outcome<int>()> body;
    std::string pattern;
  };
  // Cancelled and the int do not derive from std::exception, so they end in the catch-all and have
  // no message to quote. regex_match needs the whole text to fit, so an added message would fail
  // those rows.
  const Case cases[] = {
      {[]() -> Outcome<int> { throw std::runtime_error("index 7 out of range"); },
       R"(worker failed: task \d+ panicked with message "index 7 out of range")"},
      {[]() -> Outcome<int> { throw kernel::Cancelled{}; }, R"(worker failed: task \d+ panicked)"},
      {[]() -> Outcome<int> { throw 5; }, R"(worker failed: task \d+ panicked)"},
  };
  Runtime runtime(1);
  for (const Case& c : cases) {
    Ended ended = run(runtime, c.body);
    ASSERT_FALSE(ended.outcome);
    EXPECT_TRUE(ended.task_failed);
    const OpError& e = ended.outcome.error();
    EXPECT_EQ(e.code, ErrorCode::kInternal);
    EXPECT_TRUE(std::regex_match(e.message, std::regex(c.pattern))) << e.message;
    EXPECT_FALSE(e.hint || e.feature_id || e.op_index);
  }
}

TEST(RunBlocking, TaskNumbersDifferBetweenTasks) {
  Runtime runtime(1);
  auto throwing = []() -> Outcome<int> { throw std::runtime_error("x"); };
  // Both tasks throw the same text, so the number is all that can differ. It comes from a counter
  // shared by the process, and the order in which the two arguments are evaluated does not matter.
  EXPECT_NE(run(runtime, throwing).outcome.error().message, run(runtime, throwing).outcome.error().message);
}

TEST(RunBlocking, AfterShutdownTheBodyNeverRunsAndTheTaskIsCancelled) {
  Runtime runtime(1);
  runtime.shutdown();
  bool ran = false;
  // The refused task is answered either directly by run_on_blocking_pool or when its PoolJob is
  // dropped; both give the same "was cancelled" text, and the wait inside `run` still ends.
  Ended ended = run(runtime, [&]() -> Outcome<int> {
    ran = true;
    return 1;
  });
  EXPECT_FALSE(ran);
  ASSERT_FALSE(ended.outcome);
  EXPECT_TRUE(ended.task_failed);
  EXPECT_TRUE(std::regex_match(ended.outcome.error().message, std::regex(R"(worker failed: task \d+ was cancelled)")))
      << ended.outcome.error().message;
}

// A body that is still running holds no worker: with a single worker thread,
// another task runs (and here releases the body) meanwhile.
TEST(RunBlocking, AWaitingCommandLeavesItsWorkerFree) {
  Runtime runtime(1);
  std::promise<void> release;
  // Shared because the body is stored in a std::function, which needs a copyable callable; a plain
  // std::future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  std::promise<Ended> ended;
  runtime.spawn([&] {
    run_blocking<int>(
        runtime,
        [released]() -> Outcome<int> {
          released.wait();
          return 7;
        },
        [&](Outcome<int> outcome, bool failed) { ended.set_value({std::move(outcome), failed, {}}); });
  });
  // Queued behind the task that starts the body. If run_blocking waited on the worker, this would
  // never run and the body would never be released.
  runtime.spawn([&] { release.set_value(); });
  auto got = ended.get_future();
  // The wait is bounded so that a held worker shows as a failed assertion here.
  ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(*got.get().outcome, 7);
}

// Shutdown lets a body in flight end and its answer reach the caller.
TEST(RunBlocking, ShutdownWaitsForTheAnswerInFlight) {
  auto runtime = std::make_unique<Runtime>(1);
  std::promise<void> started;
  std::atomic<bool> answered{false};
  run_blocking<int>(
      *runtime,
      [&]() -> Outcome<int> {
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 1;
      },
      [&](Outcome<int>, bool) { answered = true; });
  // Shutdown must find the body already running: a job still waiting in the pool could be
  // cancelled instead. The sleep in the body then keeps it busy while shutdown begins.
  started.get_future().wait();
  runtime->shutdown();
  // Read right after shutdown returns, with no other wait: the completion's work guard has to keep
  // the worker alive until `then` has run.
  EXPECT_TRUE(answered.load());
}

}  // namespace
}  // namespace vantorel::shell::commands::frame
