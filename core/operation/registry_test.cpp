/*
 * Takes operations through start, retry, cancel, wait and finish, and checks the records that the
 * registry answers with. A test makes its own registry, so ids begin at op1 and can be written out
 * in the assertions. The helper started() unwraps the guard from a start, and the test then
 * finishes it or lets it drop. The activity hook belongs to the process instead: once set, it
 * stays in place for tests that run later.
 */
#include "core/operation/registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantorel::core::operation {
namespace {

using std::chrono::milliseconds;

// An Existing or Busy answer throws, which fails the test at once. The guard is moved out, so the
// emptied one left in `outcome` records no unexpected stop when it is destroyed.
OperationGuard started(StartOutcome outcome) {
  auto* guard = std::get_if<OperationGuard>(&outcome);
  if (guard == nullptr) throw std::runtime_error("expected a started operation");
  return std::move(*guard);
}

TEST(OperationRegistryTest, IdsCountFromOneAndAreNeverReused) {
  auto registry = OperationRegistry::create();
  for (int i = 1; i <= 70; ++i) {
    OperationGuard g = started(registry->start("tool", std::nullopt, std::nullopt));
    EXPECT_EQ(g.operation()->snapshot().operation_id, "op" + std::to_string(i));
    // The operation is finished inside the loop, so the finished list grows by one record per
    // turn.
    g.finish(NoChange{nullptr, std::nullopt});
  }
  // 70 finishes keep the last 64: op1..op6 are gone, op7 is the oldest.
  EXPECT_FALSE(registry->find("op1"));
  EXPECT_FALSE(registry->find("op6"));
  EXPECT_TRUE(registry->find("op7"));
  EXPECT_TRUE(registry->find("op70"));
}

TEST(OperationRegistryTest, TheModelIdIsReplacedWholeWhileTheIdIsRead) {
  auto registry = OperationRegistry::create();
  OperationGuard g = started(registry->start("open_file", std::nullopt, std::nullopt));
  const auto& op = g.operation();
  EXPECT_FALSE(op->snapshot().model_id);
  op->set_model_id("");
  EXPECT_EQ(op->snapshot().model_id, std::optional<std::string>(""));  // present, and empty
  op->set_model_id("m1");
  op->set_model_id("m12");
  EXPECT_EQ(op->snapshot().model_id, "m12");
  // Ids read while another thread keeps replacing the model id stay whole.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The length goes from 1 to 64 and starts again: i = 63 gives 64, i = 64 gives 1. Long texts
    // usually need allocated storage and short ones do not, so the writer keeps changing how the
    // text is held.
    for (int i = 0; !stop.load(); ++i) op->set_model_id(std::string(1 + i % 64, 'm'));
  });
  bool whole = true;
  // One mismatch makes `whole` false for good, and the remaining turns then skip the read.
  for (int i = 0; i < 20000; ++i) whole = whole && op->operation_id() == "op1";
  stop = true;
  // The writer uses `stop` and `op` by reference, so it has to end before they go out of scope.
  writer.join();
  EXPECT_TRUE(whole);
  g.finish(NoChange{nullptr, std::nullopt});
}

TEST(OperationRegistryTest, SixtyFiveFinishesDropOnlyTheOldest) {
  auto registry = OperationRegistry::create();
  // The temporary guard is finished within the same statement. The 65th finish exceeds the limit
  // of 64 by one, which pushes out op1.
  for (int i = 0; i < 65; ++i) started(registry->start("t", std::nullopt, std::nullopt)).finish(Failed{"x"});
  EXPECT_FALSE(registry->find("op1"));
  EXPECT_TRUE(registry->find("op2"));
}

TEST(OperationRegistryTest, RequestIdsMakeRetriesIdempotent) {
  auto registry = OperationRegistry::create();
  OperationGuard first = started(registry->start("apply", "m1", "r1"));
  // Set after the start, so finding it in the answer below proves that the record is read live.
  first.operation()->set_stage("meshing");

  // Running: the live snapshot.
  StartOutcome again = registry->start("apply", "m1", "r1");
  ASSERT_TRUE(std::holds_alternative<Existing>(again));
  EXPECT_EQ(std::get<Existing>(again).record.operation_id, "op1");
  EXPECT_EQ(std::get<Existing>(again).record.stage, "meshing");

  // Another request on the same model: busy, nothing created.
  StartOutcome busy = registry->start("apply", "m1", "r2");
  ASSERT_TRUE(std::holds_alternative<Busy>(busy));
  EXPECT_EQ(std::get<Busy>(busy).record.operation_id, "op1");

  first.finish(Committed{base::json::Map{{"ok", true}}, 7});
  StartOutcome done = registry->start("apply", "m1", "r1");
  // The model is free by now, but the request id is compared first, so the finished record is
  // answered and no new operation starts.
  ASSERT_TRUE(std::holds_alternative<Existing>(done));
  const OperationRecord& r = std::get<Existing>(done).record;
  EXPECT_EQ(r.status, OperationStatus::kCommitted);
  EXPECT_EQ(r.revision, 7u);
  // The stage set earlier is cleared on finishing.
  EXPECT_FALSE(r.stage);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(*r.result, R"({"ok":true})");  // kept as the answer's text, not its tree
  // Every copy of the record shares the stored answer (an import's holds its
  // whole document): the operation's own, the finished list's, each lookup's.
  EXPECT_EQ(registry->find("op1")->result.get(), r.result.get());
  EXPECT_EQ(registry->find("r1")->result.get(), r.result.get());
  EXPECT_EQ(first.operation()->snapshot().result.get(), r.result.get());

  // The model is free again, so the second request starts now as op2.
  OperationGuard second = started(registry->start("apply", "m1", "r2"));
  // The id is op2 because the Existing and Busy answers used up no number.
  EXPECT_EQ(second.operation()->snapshot().operation_id, "op2");
}

TEST(OperationRegistryTest, FailedOrCancelledAttemptsAreRetriedAnew) {
  // A new registry per outcome makes the retry op2 both times.
  for (OperationOutcome outcome : {OperationOutcome{Failed{"boom"}}, OperationOutcome{CancelledOutcome{"stop"}}}) {
    auto registry = OperationRegistry::create();
    started(registry->start("apply", std::nullopt, "r1")).finish(outcome);
    OperationGuard retry = started(registry->start("apply", std::nullopt, "r1"));
    EXPECT_EQ(retry.operation()->snapshot().operation_id, "op2");
  }
}

TEST(OperationRegistryTest, StartSkipsFailedAttemptsOfARequestForItsCommittedOne) {
  auto registry = OperationRegistry::create();
  started(registry->start("a", std::nullopt, "r1")).finish(Failed{"first try"});
  started(registry->start("a", std::nullopt, "r1")).finish(Committed{nullptr, 2});
  // The finished list now holds op1 as failed and op2 as committed. The search runs from the
  // oldest, so it has to step over op1.
  const auto again = registry->start("a", std::nullopt, "r1");
  ASSERT_TRUE(std::holds_alternative<Existing>(again));
  EXPECT_EQ(std::get<Existing>(again).record.operation_id, "op2");
  // This search runs from the newest record, so it meets op2 first.
  EXPECT_EQ(registry->find("r1")->operation_id, "op2");
}

TEST(OperationRegistryTest, LookupPrefersRunningInStartOrderThenNewestFinished) {
  auto registry = OperationRegistry::create();
  // This operation is op1 but carries the request id "op2", so after the next start the key
  // matches two operations.
  OperationGuard a = started(registry->start("a", std::nullopt, "op2"));  // request id equals b's id
  OperationGuard b = started(registry->start("b", std::nullopt, std::nullopt));
  // Both matches are running, and the one that started first wins.
  EXPECT_EQ(registry->find("op2")->tool, "a");
  a.finish(Failed{"x"});
  // A running match is preferred to a finished one.
  EXPECT_EQ(registry->find("op2")->tool, "b");
  b.finish(Failed{"y"});
  // Both finished: the newest match wins.
  EXPECT_EQ(registry->find("op2")->tool, "b");
  EXPECT_FALSE(registry->find("nothing"));
}

TEST(OperationRegistryTest, CancelRaisesTheFlagAndLeavesTheOperationRunning) {
  auto registry = OperationRegistry::create();
  OperationGuard g = started(registry->start("regen", "m1", "req-7"));
  const auto record = registry->cancel("req-7");
  ASSERT_TRUE(record);
  // Cancelling just raises the flag; the status changes when the guard is finished below.
  EXPECT_EQ(record->status, OperationStatus::kRunning);
  EXPECT_TRUE(record->cancel_requested);
  EXPECT_TRUE(g.operation()->cancel_token().is_raised());
  g.finish(CancelledOutcome{"cancelled"});

  // The operation has ended, so this call merely answers its stored record, found here by
  // operation id.
  const auto finished = registry->cancel("op1");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, OperationStatus::kCancelled);
  EXPECT_EQ(finished->error, "cancelled");
  EXPECT_FALSE(registry->cancel("op2"));
}

TEST(OperationRegistryTest, DroppedGuardRecordsAnUnexpectedStop) {
  auto registry = OperationRegistry::create();
  try {
    // Unwinding destroys the guard before the handler is entered, so the failure is already
    // recorded when find is called.
    OperationGuard g = started(registry->start("rebuild", "m1", std::nullopt));
    throw std::runtime_error("crash in the work");
  } catch (const std::runtime_error&) {
  }
  const auto record = registry->find("op1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->status, OperationStatus::kFailed);
  EXPECT_EQ(record->error, "the operation stopped unexpectedly");
  EXPECT_TRUE(record->finished_at);
  EXPECT_TRUE(registry->running().empty());
}

TEST(OperationRegistryTest, RunningListsInStartOrderWithAModelFilter) {
  auto registry = OperationRegistry::create();
  OperationGuard a = started(registry->start("a", "m1", std::nullopt));
  OperationGuard b = started(registry->start("b", std::nullopt, std::nullopt));
  OperationGuard c = started(registry->start("c", "m2", std::nullopt));
  const auto all = registry->running();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].tool, "a");
  EXPECT_EQ(all[2].tool, "c");
  // The filter leaves out "b", which has no model id, as well as the operation on m1.
  const auto m2 = registry->running("m2");
  ASSERT_EQ(m2.size(), 1u);
  EXPECT_EQ(m2[0].tool, "c");
  b.finish(NoChange{nullptr, std::nullopt});
  EXPECT_EQ(registry->running().size(), 2u);
}

TEST(OperationRegistryTest, WaitersWakeWhenTheOperationFinishes) {
  auto registry = OperationRegistry::create();
  OperationGuard g = started(registry->start("regen", std::nullopt, "r1"));
  std::atomic<bool> woke{false};
  std::optional<OperationRecord> seen;
  std::thread waiter([&] {
    // The long timeout is just an upper bound: a lost wakeup would delay the test, not hang it.
    // `seen` needs no lock because it is read after the join.
    seen = registry->wait("r1", milliseconds(20000));
    woke = true;
  });
  // Gives the waiter time to block. If it has not begun by then, it finds the finished record at
  // once and the checks still hold.
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(woke.load());
  g.finish(Committed{nullptr, 3});
  waiter.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->status, OperationStatus::kCommitted);
  // A wait that runs out answers the still-running record.
  OperationGuard h = started(registry->start("regen", std::nullopt, std::nullopt));
  // The second start made op2, which is still running when the millisecond is over.
  EXPECT_EQ(registry->wait("op2", milliseconds(1))->status, OperationStatus::kRunning);
}

TEST(OperationRegistryTest, ElapsedSecondsRoundToOneDecimalHalvesAway) {
  // 12.35 s is 123.5 tenths, which rounds up to 124 and gives 12.4; 0.24 s is 2.4 tenths and goes
  // down to 0.2.
  struct Case {
    std::chrono::nanoseconds elapsed;
    double seconds;
  } cases[] = {
      {milliseconds(250), 0.3},
      {milliseconds(240), 0.2},
      {milliseconds(0), 0.0},
      {milliseconds(1049), 1.0},
      {milliseconds(12350), 12.4},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(rounded_elapsed_seconds(c.elapsed), c.seconds) << c.elapsed.count();
}

TEST(OperationRegistryTest, FinishedRecordsFreezeElapsedAndClearTheStage) {
  auto registry = OperationRegistry::create();
  OperationGuard g = started(registry->start("t", std::nullopt, std::nullopt));
  g.operation()->set_stage("solving");
  // `auto` drops the reference that operation() returns, so the handle owns its own share of the
  // state.
  const auto handle = g.operation();
  g.finish(Failed{"no"});
  const OperationRecord a = handle->snapshot();
  // Longer than one step of 0.1 s, so a clock that still ran would show a different rounded value.
  std::this_thread::sleep_for(milliseconds(120));
  EXPECT_EQ(handle->snapshot().elapsed_s, a.elapsed_s);
  EXPECT_FALSE(a.stage);
  EXPECT_EQ(a.status, OperationStatus::kFailed);
}

TEST(OperationRegistryTest, ActivityHookIsFilledOnceAndHeldPerOperation) {
  // Static because the hook stays installed after the test ends and later starts still count here.
  // A local variable would be gone by then.
  static std::atomic<int> active{0};
  auto hook = [] {
    ++active;
    // The deleter runs when the last owner lets go, even though the pointer is null, so the token
    // counts itself down.
    return std::shared_ptr<void>(nullptr, [](void*) { --active; });
  };
  set_operation_activity_hook(hook);
  // Had this hook replaced the first, the starts below would throw.
  set_operation_activity_hook([]() -> std::shared_ptr<void> { throw std::logic_error("second hook"); });
  auto registry = OperationRegistry::create();
  {
    OperationGuard a = started(registry->start("a", std::nullopt, std::nullopt));
    OperationGuard b = started(registry->start("b", std::nullopt, std::nullopt));
    EXPECT_EQ(active.load(), 2);
    // Finishing does not release the token. The guard keeps it until the end of the block, so the
    // count is checked after that.
    a.finish(NoChange{nullptr, std::nullopt});
  }
  EXPECT_EQ(active.load(), 0);
  // Existing and Busy answers create nothing and hold no activity.
  OperationGuard c = started(registry->start("c", "m", "r"));
  auto busy = registry->start("d", "m", std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Busy>(busy));
  // The count of one belongs to `c`; the refused start did not call the hook.
  EXPECT_EQ(active.load(), 1);
}

}  // namespace
}  // namespace vantorel::core::operation

namespace vantorel::core::operation {
namespace {

TEST(OperationRegistryTest, ListGivesRunningThenFinishedInFinishOrder) {
  auto registry = OperationRegistry::create();
  OperationGuard first = started(registry->start("a", std::nullopt, std::nullopt));
  OperationGuard second = started(registry->start("b", std::nullopt, std::nullopt));
  OperationGuard third = started(registry->start("c", std::nullopt, std::nullopt));
  second.finish(Failed{"x"});
  first.finish(NoChange{nullptr, std::nullopt});
  std::vector<std::string> ids;
  for (const auto& r : registry->list()) ids.push_back(r.operation_id);
  // op3 still runs and comes first. The other two follow in the order they finished, op2 before
  // op1, not in id order.
  EXPECT_EQ(ids, (std::vector<std::string>{"op3", "op2", "op1"}));
}

}  // namespace
}  // namespace vantorel::core::operation
