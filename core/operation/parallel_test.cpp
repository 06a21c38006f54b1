/*
 * Exercises parallel_map and run_concurrently: the order of results, the thread that runs each
 * callable, how exceptions and cancellation travel, and how nested calls share one limit on live
 * workers. Tests that need an operation push one before the parallel call and restore the previous
 * token after it. Callables return or record their thread id and the current operation, and the
 * assertions compare these with the caller's.
 */
#include "core/operation/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/operation/registry.hpp"

namespace vantorel::core::operation {
namespace {

using std::chrono::milliseconds;

// Builds a state directly, without a registry, so nothing lists it or records its end. It has its
// own cancel token.
std::shared_ptr<OperationState> make_state() {
  OperationRecord r;
  r.operation_id = "op1";
  return std::make_shared<OperationState>(std::move(r), kernel::CancelToken::make());
}

std::vector<int> iota(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Waits (bounded, so a broken build fails instead of hanging) until `done`.
template <class F>
bool wait_until(F done) {
  // The steady clock keeps the deadline fixed even when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ParallelMapTest, FewerThanTwoItemsRunOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  EXPECT_TRUE(parallel_map(std::vector<int>{}, [](int x) { return x; }).empty());
  const auto one = parallel_map(std::vector<int>{5}, [&](int x) { return std::pair(x * 2, std::this_thread::get_id()); });
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].first, 10);
  EXPECT_EQ(one[0].second, caller);
}

TEST(ParallelMapTest, ResultsComeBackInItemOrderWhateverFinishesFirst) {
  const auto items = iota(40);
  const auto out = parallel_map(items, [](int x) {
    // Later items can finish during these 30 ms, so results gathered in order of completion would
    // not start with item 0.
    if (x == 0) std::this_thread::sleep_for(milliseconds(30));  // the first item ends last
    return std::to_string(x * x);
  });
  ASSERT_EQ(out.size(), items.size());
  for (int x : items) EXPECT_EQ(out[static_cast<std::size_t>(x)], std::to_string(x * x));
}

TEST(ParallelMapTest, ACrashingItemStopsNoOtherAndIsRaisedAtTheEnd) {
  std::atomic<int> processed{0};
  const auto items = iota(30);
  try {
    parallel_map(items, [&](int x) {
      // Two of the 30 items throw, so 28 reach the counter. Which exception arrives is left open,
      // and the check below accepts either.
      if (x == 3 || x == 17) throw std::runtime_error("crash on " + std::to_string(x));
      std::this_thread::sleep_for(milliseconds(1));
      ++processed;
      return x;
    });
    FAIL() << "the crash should reach the caller";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()) == "crash on 3" || std::string(e.what()) == "crash on 17") << e.what();
  }
  EXPECT_EQ(processed.load(), 28);
  // The workers must have ended before the exception reaches the caller.
  EXPECT_EQ(live_scoped_workers(), 0u);
}

TEST(ParallelMapTest, CancellingTheCallersOperationReachesEveryWorker) {
  const unsigned n = std::min(4u, processor_count());
  if (n < 2) GTEST_SKIP() << "needs two processors";
  const auto op = make_state();
  const PreviousToken previous = push_current_operation(op);

  std::atomic<unsigned> inside{0};
  // The caller is blocked inside parallel_map until the items return, so another thread has to
  // cancel. It waits for all n items to be inside, so that no item starts after the cancellation.
  std::thread canceller([&] {
    wait_until([&] { return inside.load() == n; });
    op->cancel_token().cancel();
  });
  struct Seen {
    bool cancelled = false;
    bool in_operation = false;
    std::thread::id thread;
  };
  const auto seen = parallel_map(iota(static_cast<int>(n)), [&](int) {
    Seen s;
    s.thread = std::this_thread::get_id();
    s.in_operation = current_operation() == op;
    ++inside;
    // An item stays here until the cancellation is visible on its own thread. That also keeps a
    // worker from taking a second item, which is why n items need n threads. If the wait runs out,
    // the checkpoint does not throw and `cancelled` stays false.
    wait_until([] { return kernel::is_cancelled(); });
    try {
      // The exception is caught inside the item so that it returns a Seen instead of making
      // parallel_map throw.
      kernel::cancel_checkpoint();
    } catch (const kernel::Cancelled&) {
      s.cancelled = true;
    }
    return s;
  });
  // The canceller uses `inside` and `op` by reference, so it must end before they go out of scope.
  canceller.join();
  leave_operation_scope(previous);

  std::set<std::thread::id> threads;
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.cancelled);
    EXPECT_TRUE(s.in_operation);
    EXPECT_NE(s.thread, std::this_thread::get_id());
    threads.insert(s.thread);
  }
  // The set drops repeated ids, so a size of n proves that no two items shared a thread.
  EXPECT_EQ(threads.size(), n);
}

TEST(ParallelMapTest, NestedCallsStayInsideTheWorkerBudget) {
  const auto op = make_state();
  const PreviousToken previous = push_current_operation(op);
  std::atomic<unsigned> most{0};
  std::atomic<int> outside_operation{0};
  // Twice as many outer items as processors, with 16 inner items apiece, ask for far more threads
  // than there are processors.
  const int outer_n = static_cast<int>(processor_count()) * 2;
  const auto sums = parallel_map(iota(outer_n), [&](int a) {
    const auto inner = parallel_map(iota(16), [&](int b) {
      unsigned live = live_scoped_workers();
      unsigned seen = most.load();
      // Keeps an atomic maximum. A failed exchange reloads `seen`: with live 5 and seen 3, another
      // thread storing 6 makes seen 6 and ends the loop.
      while (live > seen && !most.compare_exchange_weak(seen, live)) {
      }
      if (current_operation() != op) ++outside_operation;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return a * 100 + b;
    });
    return std::accumulate(inner.begin(), inner.end(), 0);
  });
  leave_operation_scope(previous);
  ASSERT_EQ(sums.size(), static_cast<std::size_t>(outer_n));
  // Sixteen inner values a * 100 + b add up to 1600a plus 0 + 1 + ... + 15 = 120, so a = 2 gives
  // 3320.
  for (int a = 0; a < outer_n; ++a) EXPECT_EQ(sums[static_cast<std::size_t>(a)], a * 1600 + 120);
  EXPECT_LE(most.load(), scoped_worker_limit());
  EXPECT_EQ(outside_operation.load(), 0);
  EXPECT_EQ(live_scoped_workers(), 0u);
}

TEST(ParallelMapTest, WithTheBudgetSpentTheCallerWorksAlone) {
  // Holds the whole budget until the test ends, so the calls below find no worker left.
  const WorkerGrant all(scoped_worker_limit());
  const auto caller = std::this_thread::get_id();
  const auto out = parallel_map(iota(10), [&](int x) { return std::pair(x + 1, std::this_thread::get_id()); });
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(out[static_cast<std::size_t>(x)].first, x + 1);
    EXPECT_EQ(out[static_cast<std::size_t>(x)].second, caller);
  }
  const auto [a, b, c] = run_concurrently([] { return 1; }, [] { return 2.5; }, [] { return std::string("c"); });
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(c, "c");
}

TEST(RunConcurrentlyTest, RunsAAndBOnTheirOwnThreadsInsideTheOperation) {
  const auto op = make_state();
  const PreviousToken previous = push_current_operation(op);
  const auto caller = std::this_thread::get_id();
  auto where = [&] { return std::pair(std::this_thread::get_id(), current_operation() == op); };
  const auto [a, b, c] = run_concurrently(where, where, where);
  leave_operation_scope(previous);
  EXPECT_NE(a.first, caller);
  EXPECT_NE(b.first, caller);
  EXPECT_NE(a.first, b.first);
  EXPECT_EQ(c.first, caller);
  EXPECT_TRUE(a.second && b.second && c.second);
}

TEST(RunConcurrentlyTest, CrashOfCComesFirstThenBThenAfterBothThreadsEnded) {
  std::atomic<bool> a_done{false};
  auto slow_a = [&] {
    std::this_thread::sleep_for(milliseconds(20));
    a_done = true;
    return 0;
  };
  auto crash = [](const char* text) {
    // The return type is written out because a body that just throws would be deduced as void.
    return [text]() -> int { throw std::runtime_error(text); };
  };
  try {
    run_concurrently(slow_a, crash("b"), crash("c"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "c");
  }
  EXPECT_TRUE(a_done.load());
  // Without this reset the last check would pass on the value left by the first run.
  a_done = false;
  try {
    run_concurrently(slow_a, crash("b"), [] { return 3; });
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "b");
  }
  EXPECT_TRUE(a_done.load());
}

}  // namespace
}  // namespace vantorel::core::operation
