#include "shell/files/open_files_queue.hpp"

#include <mutex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::files {
namespace {

namespace json = base::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Page {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> events;
  bool refuse = false;
  EmitEvent emit() {
    return [this](std::string_view event, std::string payload) -> base::Result<void, std::string> {
      std::lock_guard l(lock);
      if (refuse) return base::Err(std::string("the window is gone"));
      events.emplace_back(std::string(event), std::move(payload));
      return {};
    };
  }
};

TEST(OpenFilesQueue, CollectsWithoutDuplicatesUntilTakenThenDelivers) {
  PathAccess access;
  Page page;
  OpenFilesQueue queue;
  queue.push(&access, page.emit(), {"/w/a.vtpt", "/w/b.step"});
  queue.push(&access, page.emit(), {"/w/a.vtpt"});  // a second launch naming it again
  queue.push(&access, page.emit(), {});
  EXPECT_TRUE(access.is_allowed("/w/a.vtpt"));
  EXPECT_TRUE(access.is_allowed("/w/b.step"));
  EXPECT_THAT(access.remembered(), ElementsAre("/w/a.vtpt", "/w/b.step"));
  EXPECT_THAT(page.events, IsEmpty());
  EXPECT_FALSE(queue.ready());

  EXPECT_THAT(queue.take_pending(), ElementsAre("/w/a.vtpt", "/w/b.step"));
  EXPECT_THAT(queue.take_pending(), IsEmpty());
  EXPECT_TRUE(queue.ready());

  queue.push(&access, page.emit(), {"/w/c.vtasm", "/w/d.vtdrw"});
  queue.push(&access, page.emit(), {});
  ASSERT_EQ(page.events.size(), 1u);
  EXPECT_EQ(page.events[0].first, "vantorel://open-files");
  EXPECT_EQ(page.events[0].second, R"({"paths":["/w/c.vtasm","/w/d.vtdrw"]})");
  EXPECT_THAT(queue.take_pending(), IsEmpty());
  EXPECT_TRUE(access.is_allowed("/w/d.vtdrw"));
}

TEST(OpenFilesQueue, AnEventThatCannotBeSentDropsItsPathsWithOneLine) {
  Page page;
  page.refuse = true;
  OpenFilesQueue queue;
  queue.take_pending();
  ::testing::internal::CaptureStderr();
  queue.push(nullptr, page.emit(), {"/w/a.vtpt"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vantorel] cannot emit vantorel://open-files: the window is gone\n");
  EXPECT_THAT(queue.take_pending(), IsEmpty());
}

TEST(OpenFilesQueue, PathsPushedWhileThePageTakesReachItExactlyOnce) {
  Page page;
  OpenFilesQueue queue;
  constexpr int kPerThread = 400;
  std::vector<std::string> taken;
  std::thread a([&] {
    for (int i = 0; i < kPerThread; ++i) queue.push(nullptr, page.emit(), {"/a/" + std::to_string(i) + ".vtpt"});
  });
  std::thread b([&] {
    for (int i = 0; i < kPerThread; ++i) queue.push(nullptr, page.emit(), {"/b/" + std::to_string(i) + ".vtpt"});
  });
  std::thread taker([&] {
    std::this_thread::yield();
    taken = queue.take_pending();
  });
  a.join();
  b.join();
  taker.join();
  std::multiset<std::string> seen(taken.begin(), taken.end());
  for (const auto& [event, payload] : page.events) {
    const json::Value parsed = json::parse(payload).value();
    for (const json::Value& p : parsed.find("paths")->as_array()) seen.insert(p.as_string());
  }
  ASSERT_EQ(seen.size(), 2u * kPerThread);
  for (int i = 0; i < kPerThread; ++i) {
    EXPECT_EQ(seen.count("/a/" + std::to_string(i) + ".vtpt"), 1u);
    EXPECT_EQ(seen.count("/b/" + std::to_string(i) + ".vtpt"), 1u);
  }
}

}  // namespace
}  // namespace vantorel::shell::files
