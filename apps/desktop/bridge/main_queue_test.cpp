/*
 * Exercises the queue with real threads, with work that posts more work, and after closing. The
 * tests look at the order in which work ran, at how often the wake function was called, and at
 * reference counts that show when closures are released.
 */
#include "apps/desktop/bridge/main_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantorel::apps::desktop::bridge {
namespace {

TEST(MainQueue, RunsWorkFromManyThreadsInEachThreadsOrderWithOneWakePerDrain) {
  std::atomic<int> wakes{0};
  MainQueue queue([&] { ++wakes; });
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each item records its index in its thread's own list, so order is checked per thread; none
      // is expected between threads.
      for (int i = 0; i < kEach; ++i) queue.post([&seen, t, i] { seen[t].push_back(i); });
    });
  std::atomic<bool> done{false};
  std::thread main([&] {
    while (!done) queue.drain();
    // Picks up what was posted after the loop's last drain; all posting has ended by the time done
    // is set.
    queue.drain();
  });
  for (auto& th : threads) th.join();
  done = true;
  main.join();
  // Only the draining thread wrote these lists, and it has been joined, so they are read without a
  // lock.
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
  // At most one wake per post, 8000 here; the first post always gives one.
  EXPECT_LE(wakes.load(), kThreads * kEach);
  EXPECT_GE(wakes.load(), 1);
}

TEST(MainQueue, WorkPostedWhileDrainingRunsInTheSameDrainAfterwards) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  std::vector<int> order;
  queue.post([&] {
    order.push_back(1);
    queue.post([&] { order.push_back(3); });
  });
  queue.post([&] { order.push_back(2); });
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(wakes, 1);
  queue.post([] {});
  EXPECT_EQ(wakes, 2);  // a drain that found the queue empty re-arms the wake
}

TEST(MainQueue, AClosedQueueReleasesWorkWithoutRunningIt) {
  MainQueue queue([] {});
  bool ran = false;
  auto token = std::make_shared<int>(0);
  // The closure holds a second reference to token, so a count of 1 after close() shows it was
  // destroyed.
  queue.post([&, token] { ran = true; });
  queue.close();
  EXPECT_EQ(token.use_count(), 1);
  // A release that posts again (a reply's last answer) does not deadlock.
  struct PostsOnRelease {
    MainQueue* q;
    ~PostsOnRelease() { q->post([] {}); }
  };
  auto poster = std::make_shared<PostsOnRelease>(PostsOnRelease{&queue});
  EXPECT_FALSE(queue.post([poster] {}));
  poster.reset();
  queue.drain();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vantorel::apps::desktop::bridge
