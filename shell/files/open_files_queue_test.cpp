/*
 * Checks the queue against a real PathAccess and a Page that stores events or refuses them. The
 * cases cover both sides of the first take_pending, which switches push from queueing to sending:
 * paths gathered before it, events after it, a failed send, and pushes racing with it. Remembering
 * runs on PathAccess's own thread, so the tests call wait_for_launches before they look at the
 * remembered list.
 */
#include "shell/files/open_files_queue.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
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
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Locks around events because push calls emit after releasing the queue's lock, so two pushing
// threads can be in it together. The returned callback refers to this Page, which must outlive it.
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

// A folder of real document files, for the grants that remember only
// files that exist.
struct Documents {
  fs::path root;
  Documents() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and each
    // Documents gets a folder of its own.
    std::string pattern = (fs::temp_directory_path() / "open-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
  }
  ~Documents() { fs::remove_all(root); }
  std::string make(const std::string& name) const {
    std::ofstream(root / name) << "x";
    return (root / name).string();
  }
};

TEST(OpenFilesQueue, CollectsWithoutDuplicatesUntilTakenThenDelivers) {
  PathAccess access;
  Page page;
  OpenFilesQueue queue;
  Documents docs;
  const std::string a = docs.make("a.vtpt");
  const std::string b = docs.make("b.step");
  queue.push(&access, page.emit(), {a, b});
  queue.push(&access, page.emit(), {a});  // a second launch naming it again
  queue.push(&access, page.emit(), {});
  EXPECT_TRUE(access.is_allowed(a));
  EXPECT_TRUE(access.is_allowed(b));
  access.wait_for_launches();
  // The second launch brings a to the front; {a, b} alone would leave b first.
  EXPECT_THAT(access.remembered(), ElementsAre(a, b));
  EXPECT_THAT(page.events, IsEmpty());
  EXPECT_FALSE(queue.ready());

  EXPECT_THAT(queue.take_pending(), ElementsAre(a, b));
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
  // Makes the queue ready, so the push below tries to send instead of queueing.
  queue.take_pending();
  ::testing::internal::CaptureStderr();
  queue.push(nullptr, page.emit(), {"/w/a.vtpt"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vantorel] cannot emit vantorel://open-files: the window is gone\n");
  // The refused path was not put back in the queue.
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
    // The take may fall before, between or after the pushes; every split must add up to the same
    // 800 paths.
    std::this_thread::yield();
    taken = queue.take_pending();
  });
  // Joined before the checks, which read taken and page.events without a lock.
  a.join();
  b.join();
  taker.join();
  // A multiset keeps repeats, so a path both taken and sent would show as a count of 2.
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

TEST(OpenFilesQueue, ALaunchOfManyDocumentsGrantsEachAndRemembersOnlyFilesThatExist) {
  Documents docs;
  const fs::path known = docs.root / "known-paths.json";
  PathAccess access;
  access.set_known_paths_file(known);
  const std::string mine = docs.make("mine.vtpt");
  access.grant(mine, true);  // the user's own remembered path
  // Ten thousand names of files that are not there, and three that are.
  std::vector<std::string> launch;
  for (int i = 0; i < 10'000; ++i) launch.push_back((docs.root / ("gone" + std::to_string(i) + ".vtpt")).string());
  const std::vector<std::string> real = {docs.make("r1.vtpt"), docs.make("r2.step"), docs.make("r3.vtasm")};
  // The real files sit in the middle, with 5,000 missing names on either side.
  launch.insert(launch.begin() + 5'000, real.begin(), real.end());
  Page page;
  OpenFilesQueue queue;
  queue.take_pending();
  queue.push(&access, page.emit(), launch);
  // Every path of the launch may be opened at once, before anything is written.
  for (const std::string& p : launch) ASSERT_TRUE(access.is_allowed(p)) << p;
  ASSERT_EQ(page.events.size(), 1u);
  access.wait_for_launches();
  // Newest first: the launch's last real file leads, and mine, remembered before it, is not
  // crowded out by the ten thousand missing names.
  EXPECT_THAT(access.remembered(), ElementsAre(real[2], real[1], real[0], mine));
  const auto on_disk = json::from_text<std::vector<std::string>>([&] {
    std::ifstream in(known);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk.value(), access.remembered());
  EXPECT_TRUE(access.is_allowed(launch.front()));  // granted for the run, though not remembered
}

}  // namespace
}  // namespace vantorel::shell::files
