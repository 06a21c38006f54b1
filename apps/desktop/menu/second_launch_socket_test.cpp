// A second launch over the real instance socket reaches the shell's
// forwarding: documents granted and queued (or sent once the page took the
// queue), the count logged, the window focused, deep links left alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "apps/desktop/instance/single_instance.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/second_launch.hpp"

namespace vantorel::apps::desktop::menu {
namespace {

namespace fs = std::filesystem;
namespace files = shell::files;

// A first instance with its own socket folder, and the state a second launch acts on. launch()
// plays the second process from within this one.
struct Running {
  fs::path folder;
  std::unique_ptr<instance::InstanceServer> server;
  files::OpenFilesQueue queue;
  files::PathAccess access;
  std::mutex lock;
  std::condition_variable changed;
  int launches = 0;
  int focused = 0;
  std::vector<std::string> events;
  std::ostringstream log;

  Running() {
    // mkdtemp writes the final name over the X's, so the pattern must be a mutable string.
    std::string pattern = (fs::temp_directory_path() / "svc-instance-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    fs::permissions(folder, fs::perms::owner_all);
    // Nobody holds the new folder yet, so the claim gives the server; later claims on the same
    // folder give Forwarded.
    auto claim = instance::claim_or_forward(folder, {});
    EXPECT_TRUE(claim);
    server = std::move(std::get<std::unique_ptr<instance::InstanceServer>>(claim.value()));
    server->start([this](instance::LaunchFrame frame) {
      files::SecondLaunchHost host;
      host.queue = &queue;
      host.access = &access;
      host.emit = [this](std::string_view event, std::string payload) -> base::Result<void, std::string> {
        events.push_back(std::string(event) + " " + payload);
        return {};
      };
      host.focus_main_window = [this] { ++focused; };
      // Held across the whole forwarding, so emit and focus_main_window must not lock it
      // themselves: std::mutex is not recursive.
      std::lock_guard guard(lock);
      host.log = &log;
      files::forward_second_launch(host, frame.args, frame.cwd);
      // Counted last, so whoever sees the new count also sees the log, events and focus of that
      // launch.
      ++launches;
      changed.notify_all();
    });
  }
  ~Running() {
    // The handler uses this object's members, so the server stops before they are destroyed and
    // before its folder is removed.
    server->stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void launch(std::vector<std::string> args, std::string cwd) {
    // Read before the frame is sent. A frame handled before the wait begins still satisfies
    // `launches > before`, so no wake-up is lost.
    const int before = [&] {
      std::lock_guard guard(lock);
      return launches;
    }();
    auto claim = instance::claim_or_forward(folder, instance::LaunchFrame{std::move(args), std::move(cwd)});
    ASSERT_TRUE(claim) << claim.error().sentence;
    ASSERT_TRUE(std::holds_alternative<instance::Forwarded>(claim.value()));
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return launches > before; }));
  }
};

TEST(SecondLaunchOverTheSocket, DocumentsQueueOnceBeforeTheTakeAndArriveAsAnEventAfterIt) {
  Running r;
  // Two of the four arguments after the program name count: the flag and notes.txt drop out, while
  // part.STEP passes despite its capitals and resolves to /data/part.STEP.
  r.launch({"vantorel-desktop", "-flag", "/work/a.vtpt", "notes.txt", "part.STEP"}, "/data");
  // The repeated path counts once in the log, and the queue, which has held it since the first
  // launch, does not grow.
  r.launch({"vantorel-desktop", "/work/a.vtpt", "/work/a.vtpt"}, "/data");
  EXPECT_EQ(r.log.str(),
            "[open-files] second launch forwarded 2 file(s)\n[open-files] second launch forwarded 1 file(s)\n");
  EXPECT_TRUE(r.access.is_allowed("/data/part.STEP"));
  // Taking the queue is the turning point: the next launch arrives as an event instead of waiting
  // in it.
  EXPECT_EQ(r.queue.take_pending(), (std::vector<std::string>{"/work/a.vtpt", "/data/part.STEP"}));
  r.launch({"vantorel-desktop", "b.vtasm"}, "/data");
  EXPECT_EQ(r.events, std::vector<std::string>{R"(vantorel://open-files {"paths":["/data/b.vtasm"]})"});
  EXPECT_EQ(r.focused, 3);
}

TEST(SecondLaunchOverTheSocket, ADeepLinkAloneForwardsNothingAndStillFocuses) {
  Running r;
  // The link is not taken for a file name, so the count is 0, yet the launch is still logged and
  // the window focused.
  r.launch({"vantorel-desktop", "vantorel://auth/callback?code=abc"}, "/data");
  EXPECT_EQ(r.log.str(), "[open-files] second launch forwarded 0 file(s)\n");
  EXPECT_EQ(r.focused, 1);
  EXPECT_TRUE(r.queue.take_pending().empty());
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace vantorel::apps::desktop::menu
