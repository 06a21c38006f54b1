/*
 * Tests the wait for a display and the sentences for a failed one against a private socket folder,
 * without an X server. SocketFolder makes the folder and can listen in it under a display number;
 * its settings() points the code at that folder. The time limits are wide, so a loaded machine
 * does not fail the tests.
 */
#include "apps/desktop/run/display.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace vantorel::apps::desktop::run {
namespace {

using namespace std::chrono_literals;

// A folder standing in for /tmp/.X11-unix, and a listening socket in it that
// plays an X server's (only its accepting of connections matters here).
struct SocketFolder {
  std::filesystem::path dir;
  // -1 means nothing listens, and the destructor then has no descriptor to close.
  int listener = -1;
  SocketFolder() {
    char name[] = "/tmp/vantorel-display-XXXXXX";
    dir = ::mkdtemp(name);
  }
  ~SocketFolder() {
    if (listener >= 0) ::close(listener);
    std::filesystem::remove_all(dir);
  }
  // Binds the file name alone, so the probe's abstract attempt fails and the second one, on the
  // file, has to succeed.
  void listen_as(const std::string& number) {
    const std::string path = (dir / ("X" + number)).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed struct supplies the terminator after the copied path.
    std::memcpy(address.sun_path, path.data(), path.size());
    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Nothing calls accept: a connection completes as soon as it is in the backlog, which is
    // enough for the probe.
    ASSERT_EQ(::listen(listener, 4), 0);
  }
  DisplaySettings settings(std::optional<std::string> x, std::optional<std::string> wayland = std::nullopt) const {
    return DisplaySettings{std::move(x), std::move(wayland), dir.string()};
  }
};

TEST(DisplayWait, WaitsForAServerThatStartsLateAndNoLongerThanItsPatience) {
  SocketFolder folder;
  // Starts listening after the wait has normally begun, so the first probes find no socket and the
  // retry has to pick it up.
  std::thread late([&] {
    std::this_thread::sleep_for(200ms);
    folder.listen_as("917");
  });
  const auto started = std::chrono::steady_clock::now();
  wait_for_display(folder.settings(":917.0"), 60s);
  // The thread writes `folder.listener`, so it must be finished before the folder is used further
  // or destroyed.
  late.join();
  // It came back because the server answered, long before its patience ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
  // The listener still answers, so the sentence speaks of a refused connection and not of an
  // absent server.
  EXPECT_NE(display_failure(folder.settings(":917"), 10s).find("refused the connection"), std::string::npos);

  const auto before = std::chrono::steady_clock::now();
  // Nobody listens as 918, so the wait has to use up its whole patience.
  wait_for_display(folder.settings(":918"), 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
}

TEST(DisplayWait, HasNothingToWaitForOnWaylandRemoteOrMissingDisplays) {
  SocketFolder folder;
  // ":5" has no listener and would be waited for if the Wayland name beside it did not end the
  // wait first.
  for (const auto& settings : {folder.settings(std::nullopt), folder.settings(":5", "wayland-0"),
                               folder.settings("otherhost:0"), folder.settings(":x")}) {
    const auto before = std::chrono::steady_clock::now();
    wait_for_display(settings, 60s);
    // Half the patience: far more than an immediate return needs, yet out of reach for a wait that
    // runs to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
  }
}

TEST(DisplayFailure, NamesTheDisplayAndWhatToTry) {
  SocketFolder folder;
  const struct {
    DisplaySettings settings;
    const char* names;
  } cases[] = {
      {folder.settings(std::nullopt), "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {folder.settings(":42"), "cannot open the display \":42\": no X server answered there within 10 s"},
      {folder.settings("otherhost:0"), "cannot open the display \"otherhost:0\""},
      {folder.settings(std::nullopt, "wayland-1"), "cannot open the Wayland display \"wayland-1\""},
  };
  // The cases have no listener, so ":42" takes the branch for a server that did not answer, with
  // 10 s from the patience passed here.
  for (const auto& c : cases) {
    const std::string sentence = display_failure(c.settings, 10s);
    EXPECT_NE(sentence.find(c.names), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("scripts/xvfb-session scripts/run"), std::string::npos) << sentence;
    // A display that will not open must not be reported as something that failed to build.
    EXPECT_EQ(sentence.find("build"), std::string::npos) << sentence;
  }
}

}  // namespace
}  // namespace vantorel::apps::desktop::run
