#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/testing/other_user.hpp"
#include "shell/control/server/control_server.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

using testing::ControlHarness;
using testing::LineClient;

constexpr const char* kChildEndpoint = "VANTOREL_PEER_TEST_ENDPOINT";
constexpr const char* kChildHello = "VANTOREL_PEER_TEST_HELLO";
constexpr const char* kChildReport = "VANTOREL_PEER_TEST_REPORT_FD";

// A client of another uid that reaches the socket (the folders' and the
// socket's modes loosened, so only the uid check stands in its way) sends
// the right token and gets nothing back: the server closes the connection
// without a byte, and goes on serving its own user.
TEST(ControlServerPeer, AClientOfAnotherUidGetsNoAnswerAndTheServerGoesOn) {
  const auto where = base::testing::run_where_another_uid_exists();
  if (!where.here) {
    if (!where.cannot.empty()) GTEST_SKIP() << where.cannot;
    return;
  }
  ControlHarness h;
  ASSERT_TRUE(h.server);
  const std::string endpoint = h.server->endpoint().endpoint;
  const std::string hello = R"({"hello":{"client":"test","token":")" + h.server->endpoint().token + "\"}}";
  for (const auto& folder : {h.home.root(), h.home.root() / "run", h.home.sockets()}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
  }
  ASSERT_EQ(::chmod(endpoint.c_str(), 0666), 0);

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The child runs this program afresh: a forked copy of a process whose
  // server threads may hold the allocator's lock at the fork can hang in its
  // first allocation. Everything it is given is made before the fork.
  std::error_code ec;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  std::vector<std::string> words = {program, "--gtest_filter=ControlServerPeerChild.*"};
  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) settings.emplace_back(*e);
  settings.push_back(std::string(kChildEndpoint) + "=" + endpoint);
  settings.push_back(std::string(kChildHello) + "=" + hello);
  settings.push_back(std::string(kChildReport) + "=" + std::to_string(report[1]));
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : settings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(report[1]);
  char seen[5] = {};
  pollfd ready{report[0], POLLIN, 0};
  const bool answered = ::poll(&ready, 1, 120'000) == 1;
  if (answered) {
    EXPECT_EQ(::read(report[0], seen, 4), 4);
  }
  ::close(report[0]);
  if (!answered) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(answered) << "the client of another uid said nothing within 120 s";
  // The send may meet a connection already closed; what matters is that
  // nothing came back before the close.
  EXPECT_EQ(seen[0], 'u') << seen;
  EXPECT_EQ(seen[1], 'c') << seen;
  EXPECT_EQ(seen[3], 'x') << seen;
  EXPECT_EQ(h.server->connected_clients(), 0u);

  // Its own user is served as before, on the same socket.
  auto client = h.connect();
  ASSERT_TRUE(client->connected());
  client->send_line(hello);
  auto admitted = base::json::parse(client->read_line().value_or("null"));
  ASSERT_TRUE(admitted);
  EXPECT_TRUE(admitted->find("hello")->find("ok")->as_bool());
  client->send_line(R"({"id":1,"method":"list_models"})");
  EXPECT_EQ(client->read_line(), R"({"id":1,"result":[]})");
  EXPECT_EQ(h.server->connected_clients(), 1u);
}

// The client of another uid, run by the test above as a program of its own:
// what it saw, one letter each, goes to the test through the pipe it names.
// Its uid changed, it connected, its hello went out, the server closed
// without sending anything.
TEST(ControlServerPeerChild, ConnectsAsAnotherUser) {
  const char* endpoint = std::getenv(kChildEndpoint);
  const char* hello = std::getenv(kChildHello);
  const char* report = std::getenv(kChildReport);
  if (endpoint == nullptr || hello == nullptr || report == nullptr) GTEST_SKIP() << "run by the test above";
  char seen[4] = {'-', '-', '-', '-'};
  if (base::testing::become_other_user()) {
    seen[0] = 'u';
    LineClient client(endpoint);
    if (client.connected()) {
      seen[1] = 'c';
      if (client.send_line(hello)) seen[2] = 's';
      if (client.closed_by_server(std::chrono::milliseconds(10'000))) seen[3] = 'x';
    }
  }
  EXPECT_EQ(::write(std::atoi(report), seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
}

}  // namespace
}  // namespace vantorel::shell::control
