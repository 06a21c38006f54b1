/*
 * Drives UiBridge with emit functions that record or fail in place of a window. request() blocks,
 * so where an answer is due, the answer or the request runs on a thread of its own.
 * pending_count() tells when a request is registered and can be resolved. The ids are written out
 * as 1 and 2, which holds because each test starts with a new bridge.
 */
#include "shell/commands/base/states.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
using namespace std::chrono_literals;

// Keeps a reference: `sent` must outlive the function, and without a lock it suits one request at
// a time.
UiBridge::Emit recording(std::vector<std::string>& sent) {
  return [&sent](const std::string& event, std::string payload) -> base::Result<void, std::string> {
    sent.push_back(event + " " + payload);
    return {};
  };
}

TEST(UiBridge, RefusesBeforeThePageIsReadyWithoutTakingAnId) {
  UiBridge bridge;
  std::vector<std::string> sent;
  auto got = bridge.request(recording(sent), "fit", json::Map{}, 1s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (ControlError{"ui_unavailable", "the Vantorel window is not ready yet", {}, {}, {}}));
  EXPECT_TRUE(sent.empty());
  bridge.mark_ready();
  std::thread answer([&] {
    while (bridge.pending_count() == 0) std::this_thread::yield();
    // Id 1 proves that the refusal took none: had it used 1, this answer would be dropped and the
    // request would time out after 30s.
    bridge.resolve(1, json::Value(7));
  });
  auto first = bridge.request(recording(sent), "fit", json::Map{{"all", true}}, 30s);
  answer.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, json::Value(7));
  EXPECT_EQ(sent, std::vector<std::string>{R"(vantorel://ui-request {"method":"fit","params":{"all":true},"requestId":1})"});
}

TEST(UiBridge, TimesOutAndForgetsTheRequest) {
  UiBridge bridge;
  bridge.mark_ready();
  std::vector<std::string> sent;
  // A time-out that is no whole second shows the message rounding down, 1200ms to 1s.
  auto got = bridge.request(recording(sent), "render_views", json::Map{}, 1200ms);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "timeout");
  EXPECT_EQ(got.error().message, "the window did not answer 'render_views' in 1s");
  EXPECT_EQ(bridge.pending_count(), 0u);
  bridge.resolve(1, json::Value(1));  // late: dropped
}

TEST(UiBridge, AFailedEmitForgetsTheRequest) {
  UiBridge bridge;
  bridge.mark_ready();
  auto got = bridge.request([](const std::string&, std::string) -> base::Result<void, std::string> {
    return base::Err(std::string("no window"));
  }, "fit", json::Map{}, 30s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "cannot reach the window: no window");
  EXPECT_EQ(bridge.pending_count(), 0u);
}

TEST(UiBridge, AnswersMatchByIdInAnyOrder) {
  UiBridge bridge;
  bridge.mark_ready();
  std::vector<std::string> sent;
  std::mutex lock;
  // Both request threads may emit at once, hence the lock.
  auto emit = [&](const std::string& e, std::string p) -> base::Result<void, std::string> {
    std::lock_guard l(lock);
    sent.push_back(e + p);
    return {};
  };
  json::Value a, b;
  std::thread first([&] { a = bridge.request(emit, "get_selection", json::Map{}, 30s).value(); });
  while (bridge.pending_count() < 1) std::this_thread::yield();
  // Started only once the first request is pending, which fixes the ids: 1 for the first, 2 for
  // this one.
  std::thread second([&] { b = bridge.request(emit, "get_selection", json::Map{}, 30s).value(); });
  while (bridge.pending_count() < 2) std::this_thread::yield();
  bridge.resolve(2, json::Value("second"));
  second.join();
  EXPECT_EQ(bridge.pending_count(), 1u);
  bridge.resolve(1, json::Value("first"));
  first.join();
  EXPECT_EQ(a, json::Value("first"));
  EXPECT_EQ(b, json::Value("second"));
}

}  // namespace
}  // namespace vantorel::shell::commands
