#include "shell/commands/base/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "shell/commands/base/runtime_impl.hpp"

namespace vantorel::shell::commands {
namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A short job posted right behind long ones must not wait for them, however
// many threads sat idle when they came: a status request behind a rebuild.
TEST(BlockingPool, AShortJobRunsWhileTheLongOnesBeforeItHoldTheirThreads) {
  struct Row {
    int idle;
    int long_jobs;
  };
  for (const Row row : {Row{1, 1}, Row{2, 2}, Row{1, 3}, Row{3, 1}}) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE("idle " + std::to_string(row.idle) + ", long jobs " + std::to_string(row.long_jobs) + ", trial " +
                   std::to_string(trial));
      BlockingPool pool;
      std::atomic<int> warmed{0};
      std::atomic<bool> release{false};
      // Threads that are all busy at once are all started; once they end
      // their jobs they wait for the next.
      for (int i = 0; i < row.idle; ++i) {
        pool.post([&] {
          ++warmed;
          wait_until([&] { return warmed.load() == row.idle; }, 60s);
        });
      }
      ASSERT_TRUE(wait_until([&] { return pool.idle_count() == static_cast<std::size_t>(row.idle); }, 60s));
      std::atomic<int> held{0};
      for (int i = 0; i < row.long_jobs; ++i) {
        pool.post([&] {
          ++held;
          wait_until([&] { return release.load(); }, 120s);
        });
      }
      std::atomic<bool> short_done{false};
      pool.post([&] { short_done = true; });
      const bool ran = wait_until([&] { return short_done.load(); }, 60s);
      const int holding = held.load();
      release = true;
      ASSERT_TRUE(ran) << "the short job waited behind the long ones";
      EXPECT_TRUE(wait_until([&] { return held.load() == row.long_jobs; }, 60s)) << holding;
    }
  }
}

}  // namespace
}  // namespace vantorel::shell::commands
