/*
 * Plays first and second launches inside one process against a throwaway folder. Each
 * claim_or_forward() call stands for one launch, and the first claim stays in scope so that its
 * lock is held while the next one is made. A forwarded frame travels through the socket to a
 * handler on the listener's thread, which stores it in a mutex-guarded Heard for the test thread
 * to check. Where a launch would behave too well, the tests use the socket directly, to act as a
 * program that died, a malformed peer or a silent one.
 */
#include "apps/desktop/instance/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstring>
#include <mutex>

namespace vantorel::apps::desktop::instance {
namespace {

namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  // mkdtemp() writes the chosen name into the array, so the template has to be a writable local
  // and not a pointer to a literal. The folder comes out as 0700.
  void SetUp() override {
    char tmpl[] = "/tmp/vantorel-instance-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
  }
  // Runs after the test body's locals are destroyed, so the servers have gone before their folder
  // is removed.
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Filled on the listener's thread and read on the test's: take `lock` before touching `frames`.
struct Heard {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<LaunchFrame> frames;
};

TEST_F(SingleInstance, TheSecondLaunchForwardsItsFrameAndTheFirstHearsIt) {
  auto first = claim_or_forward(folder_, {});
  ASSERT_TRUE(first) << first.error().sentence;
  auto& server = std::get<std::unique_ptr<InstanceServer>>(first.value());
  struct stat st{};
  ASSERT_EQ(::stat(server->socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Heard heard;
  server->start([&](LaunchFrame f) {
    std::lock_guard l(heard.lock);
    heard.frames.push_back(std::move(f));
    heard.cv.notify_all();
  });
  const LaunchFrame frame{{"/d/Part.vtpt", "--flag"}, "/d"};
  auto second = claim_or_forward(folder_, frame);
  ASSERT_TRUE(second) << second.error().sentence;
  EXPECT_TRUE(std::holds_alternative<Forwarded>(second.value()));
  // The acknowledgement came after the handler took the frame.
  std::unique_lock l(heard.lock);
  ASSERT_EQ(heard.frames.size(), 1u);
  EXPECT_EQ(heard.frames[0], frame);
  l.unlock();

  // `first` is still alive here, so the third claim can win only if stop() itself gave up the
  // lock.
  server->stop();
  EXPECT_FALSE(fs::exists(folder_ / kSocketName));
  auto third = claim_or_forward(folder_, {});
  ASSERT_TRUE(third);
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceServer>>(third.value()));
}

TEST_F(SingleInstance, AStaleSocketIsReplaced) {
  // A socket whose program is gone: bound, then closed without removal.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (folder_ / kSocketName).string();
  // The + 1 copies the terminating NUL. The path has 47 characters, so 48 of the 108 bytes of
  // sun_path are used.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  auto claim = claim_or_forward(folder_, {});
  ASSERT_TRUE(claim) << claim.error().sentence;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceServer>>(claim.value()));
}

TEST_F(SingleInstance, AHeldLockWithoutAListenerIsAFailureOfTheSecondLaunch) {
  auto first = claim_or_forward(folder_, {});
  ASSERT_TRUE(first);
  // The running program's listener never answers: its socket is gone.
  fs::remove(folder_ / kSocketName);
  // `first` still holds the lock. The 200 ms replace the default of 5 s, to keep the test short.
  auto second = claim_or_forward(folder_, {{"x"}, "/"}, std::chrono::milliseconds(200));
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().another_is_running);
}

// Returns a connected socket that the caller closes. A failed connect is reported with EXPECT,
// because ASSERT works only in functions that return void.
int connect_to(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socket.string();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

TEST_F(SingleInstance, AMalformedPeerIsDroppedAndTheNextLaunchStillHeard) {
  auto first = claim_or_forward(folder_, {});
  ASSERT_TRUE(first);
  auto& server = std::get<std::unique_ptr<InstanceServer>>(first.value());
  Heard heard;
  server->start([&](LaunchFrame f) {
    std::lock_guard l(heard.lock);
    heard.frames.push_back(std::move(f));
  });
  {
    const int fd = connect_to(server->socket_path());
    const char lie[] = "VLF1\xff\xff\xff\x7f";  // a 2 GiB body
    // Eight bytes leave out the literal's NUL. Read low byte first, the last four are 0x7fffffff,
    // or 2147483647, far beyond the 1 MiB a frame may have.
    ASSERT_EQ(::send(fd, lie, 8, 0), 8);
    char ack = 0;
    // An orderly close gives 0 and a reset gives -1; only a received byte fails the test.
    EXPECT_LE(::recv(fd, &ack, 1, 0), 0);  // closed without an acknowledgement
    ::close(fd);
  }
  auto second = claim_or_forward(folder_, {{"a"}, "/"});
  ASSERT_TRUE(second) << second.error().sentence;
  std::lock_guard l(heard.lock);
  // One frame, not two: the malformed peer never reached the handler.
  ASSERT_EQ(heard.frames.size(), 1u);
  EXPECT_EQ(heard.frames[0].args, std::vector<std::string>{"a"});
}

TEST_F(SingleInstance, SilentPeersDoNotHoldUpARealLaunch) {
  auto first = claim_or_forward(folder_, {});
  ASSERT_TRUE(first);
  auto& server = std::get<std::unique_ptr<InstanceServer>>(first.value());
  Heard heard;
  server->start([&](LaunchFrame f) {
    std::lock_guard l(heard.lock);
    heard.frames.push_back(std::move(f));
  });
  // Two peers that connect and say nothing, one that sends half a header.
  const int silent[] = {connect_to(server->socket_path()), connect_to(server->socket_path()),
                        connect_to(server->socket_path())};
  ASSERT_EQ(::send(silent[2], "VLF", 3, 0), 3);
  const auto started = std::chrono::steady_clock::now();
  auto second = claim_or_forward(folder_, {{"/d/a.vtpt"}, "/d"});
  ASSERT_TRUE(second) << second.error().sentence;
  // Heard at once, not after the silent peers' waits.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPeerFrameWait);
  {
    std::lock_guard l(heard.lock);
    ASSERT_EQ(heard.frames.size(), 1u);
    EXPECT_EQ(heard.frames[0].args, std::vector<std::string>{"/d/a.vtpt"});
  }
  // Each silent peer is closed at its own wait, without an acknowledgement.
  for (int fd : silent) {
    // The three waits run side by side, so this loop takes about one kPeerFrameWait and not three.
    char ack = 0;
    EXPECT_LE(::recv(fd, &ack, 1, 0), 0);
    ::close(fd);
  }
  // A stop does not wait out a peer that is still silent.
  const int late = connect_to(server->socket_path());
  // Gives the listener time to accept the late peer, so that stop() meets it while it is being
  // heard.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto stopping = std::chrono::steady_clock::now();
  server->stop();
  // Half of 2000 ms: a stop that waited for the peer's own deadline would take about 1900 ms and
  // fail.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, kPeerFrameWait / 2);
  ::close(late);
}

}  // namespace
}  // namespace vantorel::apps::desktop::instance
