#include "kernel/cancel/parallel.hpp"

#include <atomic>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/panic.hpp"

namespace vantorel::kernel {
namespace {

constexpr std::size_t kJobs = 400;

// Visits the pool's threads directly (not through the facade, which would
// install a token first) and counts the visits that found a token in the slot.
int pool_slots_holding_a_token() {
  std::atomic<int> holding{0};
  tbb::parallel_for(std::size_t{0}, std::size_t{4000}, [&](std::size_t) {
    if (current_cancel_token().has_value()) ++holding;
  });
  return holding.load();
}

TEST(ParallelMap, ResultsComeBackInInputOrder) {
  const std::vector<std::size_t> squares =
      parallel_map(kJobs, [](std::size_t i) { return i * i; });
  ASSERT_EQ(squares.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(squares[i], i * i) << i;

  std::vector<std::string> words;
  for (std::size_t i = 0; i < kJobs; ++i) words.push_back(std::string(i % 7, 'x'));
  const std::vector<std::size_t> lengths =
      parallel_map(words, [](const std::string& w) { return w.size(); });
  ASSERT_EQ(lengths.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(lengths[i], i % 7) << i;
}

// bool would be packed by std::vector<bool>, whose elements share bytes; a
// type without a default constructor needs other storage.
TEST(ParallelMap, ResultTypesThatNeedSeparateStorage) {
  const std::vector<bool> odd = parallel_map(kJobs, [](std::size_t i) { return i % 2 == 1; });
  ASSERT_EQ(odd.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(odd[i], i % 2 == 1) << i;

  struct Tagged {
    explicit Tagged(std::size_t v) : value(v) {}
    std::size_t value;
  };
  const std::vector<Tagged> tagged = parallel_map(kJobs, [](std::size_t i) { return Tagged(i + 1); });
  ASSERT_EQ(tagged.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(tagged[i].value, i + 1) << i;
}

TEST(ParallelMap, NoInputsRunNoJobs) {
  std::atomic<int> calls{0};
  EXPECT_TRUE(parallel_map(0, [&](std::size_t) { return ++calls; }).empty());
  EXPECT_TRUE(parallel_map(std::vector<int>{}, [&](int) { return ++calls; }).empty());
  EXPECT_TRUE(parallel_map(-3, [&](std::size_t) { return ++calls; }).empty());
  EXPECT_EQ(calls.load(), 0);
}

TEST(ParallelRun, EveryJobAndNestedJobSeesTheCallersToken) {
  const CancelToken token = CancelToken::make();
  std::atomic<int> mismatches{0};
  {
    CancelScope scope(token);
    parallel_for_index(kJobs / 20, [&](std::size_t) {
      if (current_cancel_token() != token) ++mismatches;
      parallel_for_index(20, [&](std::size_t) {
        if (current_cancel_token() != token) ++mismatches;
      });
    });
    EXPECT_EQ(current_cancel_token(), token);
  }
  EXPECT_EQ(mismatches.load(), 0);
  // A caller without a token gives its jobs none, whatever the worker held.
  parallel_for_index(kJobs, [&](std::size_t) {
    if (current_cancel_token().has_value()) ++mismatches;
  });
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(pool_slots_holding_a_token(), 0);
}

TEST(ParallelRun, FlagRaisedBeforeTheRunStopsEveryJobBeforeItsWork) {
  CancelToken token = CancelToken::make();
  token.cancel();
  CancelScope scope(token);
  std::atomic<int> bodies{0};
  EXPECT_THROW(parallel_for_index(kJobs, [&](std::size_t) { ++bodies; }), Cancelled);
  EXPECT_EQ(bodies.load(), 0);
}

TEST(ParallelRun, FlagRaisedByOneJobReachesTheCallerAsOneCancelled) {
  const CancelToken token = CancelToken::make();
  int cancelled = 0;
  {
    CancelScope scope(token);
    try {
      parallel_for_index(kJobs, [&](std::size_t i) {
        if (i == kJobs / 2) token.cancel();
        cancel_checkpoint();
      });
    } catch (const Cancelled&) {
      ++cancelled;
    } catch (...) {
      ADD_FAILURE() << "a cancellation arrived as something else";
    }
    EXPECT_EQ(current_cancel_token(), token);
  }
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(current_cancel_token().has_value());
  EXPECT_EQ(pool_slots_holding_a_token(), 0);
}

TEST(ParallelRun, PanicReachesTheCallerAfterEveryOtherJobFinished) {
  const CancelToken token = CancelToken::make();
  CancelScope scope(token);
  std::atomic<bool> panicked{false};
  std::atomic<std::size_t> finished{0};
  try {
    parallel_for_index(kJobs, [&](std::size_t i) {
      if (i == 0) {
        panicked = true;
        throw KernelPanic("knot index 9 out of range");
      }
      // The rest run only once the panic is under way, so a run that gave up
      // on its unstarted jobs, or returned early, would be caught here.
      while (!panicked) std::this_thread::yield();
      ++finished;
    });
    ADD_FAILURE() << "the panic was lost";
  } catch (const KernelPanic& stop) {
    EXPECT_STREQ(stop.what(), "knot index 9 out of range");
    EXPECT_EQ(finished.load(), kJobs - 1);
  }
  EXPECT_EQ(current_cancel_token(), token);
}

TEST(ParallelRun, LowestNumberedFailureWinsWhateverItsType) {
  struct Case {
    std::size_t cancelled_job;
    std::size_t panicking_job;
    bool expect_cancelled;
  };
  const Case cases[] = {{3, 250, true}, {250, 3, false}};
  for (const Case& c : cases) {
    bool got_cancelled = false;
    bool got_panic = false;
    try {
      parallel_for_index(kJobs, [&](std::size_t i) {
        if (i == c.cancelled_job) throw Cancelled{};
        if (i == c.panicking_job) throw KernelPanic("stop");
        if (i == kJobs - 1) throw std::runtime_error("later");
      });
    } catch (const Cancelled&) {
      got_cancelled = true;
    } catch (const KernelPanic&) {
      got_panic = true;
    } catch (...) {
    }
    EXPECT_EQ(got_cancelled, c.expect_cancelled) << c.cancelled_job;
    EXPECT_EQ(got_panic, !c.expect_cancelled) << c.cancelled_job;
  }
}

// Below the given length the jobs run in index order on the calling thread;
// from it on they go to the pool; either way the answers come back in index
// order and the lowest-numbered failure is the one raised.
TEST(ParallelMapFrom, RunsAShortListInOrderOnTheCallerAndALongOneOnThePool) {
  tbb::task_arena arena(4);
  arena.execute([] {
    for (const std::size_t n : {std::size_t{0}, std::size_t{31}, std::size_t{32}, kJobs}) {
      SCOPED_TRACE(n);
      const std::thread::id caller = std::this_thread::get_id();
      std::vector<std::size_t> started;
      std::atomic<bool> elsewhere{false};
      std::vector<std::atomic<int>> runs(n);
      const std::vector<std::size_t> squares = parallel_map_from(32, n, [&](std::size_t i) {
        ++runs[i];
        if (std::this_thread::get_id() != caller) elsewhere = true;
        if (n < 32) started.push_back(i);
        return i * i;
      });
      ASSERT_EQ(squares.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(squares[i], i * i) << i;
        EXPECT_EQ(runs[i].load(), 1) << i;
      }
      if (n < 32) {
        EXPECT_FALSE(elsewhere.load());
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(started[i], i);
      }
      if (n == 0) continue;
      try {
        (void)parallel_map_from(32, n, [&](std::size_t i) -> int {
          if (i == n / 2) throw KernelPanic("first by number");
          if (i == n - 1) throw Cancelled{};
          return 0;
        });
        ADD_FAILURE() << "no failure came through";
      } catch (const KernelPanic&) {
      } catch (...) {
        ADD_FAILURE() << "a later failure came through first";
      }
    }
  });
}

// Jobs started in a given order (here from the last to the first) come
// back in index order, each run once, on one thread in index order, and the
// lowest-numbered failure wins whichever started first.
TEST(ParallelMapInOrder, StartsJobsInTheGivenOrderAndAnswersInIndexOrder) {
  std::vector<std::size_t> order(kJobs);
  for (std::size_t k = 0; k < kJobs; ++k) order[k] = kJobs - 1 - k;
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    tbb::task_arena arena(threads);
    std::vector<std::atomic<int>> runs(kJobs);
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> start_of(kJobs);
    std::vector<std::thread::id> thread_of(kJobs);
    std::vector<std::size_t> squares;
    arena.execute([&] {
      squares = parallel_map_in_order(order, [&](std::size_t i) {
        ++runs[i];
        start_of[i] = started++;
        thread_of[i] = std::this_thread::get_id();
        return i * i;
      });
    });
    ASSERT_EQ(squares.size(), kJobs);
    for (std::size_t i = 0; i < kJobs; ++i) {
      EXPECT_EQ(squares[i], i * i) << i;
      EXPECT_EQ(runs[i].load(), 1) << i;
    }
    if (threads == 1) {
      for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(start_of[i], i);
    } else {
      // Each thread takes the next of the list. A thread may be held up
      // between taking a job and starting it, so how early a job starts has
      // no bound; but every thread runs its jobs in list order, and when the
      // job at list position k starts, the k before it were all taken, of
      // which at most one per other thread is not started yet.
      const std::size_t takers = static_cast<std::size_t>(threads);
      std::map<std::thread::id, std::size_t> last_position;
      for (std::size_t k = 0; k < kJobs; ++k) {
        const std::size_t job = order[k];
        EXPECT_GE(start_of[job] + (takers - 1), k) << k;
        const auto [seen, first] = last_position.try_emplace(thread_of[job], k);
        if (!first) {
          EXPECT_LT(start_of[order[seen->second]], start_of[job]) << k;
          seen->second = k;
        }
      }
      EXPECT_LE(last_position.size(), takers);
    }
    bool got_panic = false;
    try {
      arena.execute([&] {
        (void)parallel_map_in_order(order, [&](std::size_t i) -> int {
          if (i == 3) throw KernelPanic("first by number");
          if (i == kJobs - 1) throw Cancelled{};
          return 0;
        });
      });
    } catch (const KernelPanic&) {
      got_panic = true;
    } catch (...) {
    }
    EXPECT_TRUE(got_panic);
  }
}

// An isolated call hands back fn's value, runs its nested jobs, and lets
// fn's failure through unchanged.
TEST(Isolated, AnswersAsTheCallItselfAndCarriesItsFailure) {
  const std::vector<std::size_t> squares =
      isolated([] { return parallel_map(kJobs, [](std::size_t i) { return i * i; }); });
  ASSERT_EQ(squares.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(squares[i], i * i) << i;
  EXPECT_THROW(isolated([] { parallel_for_index(kJobs, [](std::size_t i) {
                 if (i == 7) throw KernelPanic("stop");
               }); }),
               KernelPanic);
}

TEST(ForkJoin, ReturnsBothResultsAndCarriesAFailureBackAfterBothJoined) {
  const auto [left, right] =
      fork_join([] { return std::string("left"); }, [] { return 42; });
  EXPECT_EQ(left, "left");
  EXPECT_EQ(right, 42);

  std::atomic<int> ran{0};
  fork_join([&] { ++ran; }, [&] { ++ran; });
  EXPECT_EQ(ran.load(), 2);

  std::atomic<bool> other_finished{false};
  EXPECT_THROW(fork_join([&] { other_finished = true; },
                         []() { throw KernelPanic("right side"); }),
               KernelPanic);
  EXPECT_TRUE(other_finished.load());
}

}  // namespace
}  // namespace vantorel::kernel
