#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/json/json.hpp"
#include "base/testing/other_user.hpp"
#include "shell/control/server/control_server.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

using testing::ControlHarness;
using testing::LineClient;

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
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What the child saw, one letter each: its uid changed, it connected,
    // its hello went out, the server closed without sending anything.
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
    [[maybe_unused]] auto written = ::write(report[1], seen, sizeof seen);
    ::_exit(0);
  }
  ::close(report[1]);
  char seen[5] = {};
  EXPECT_EQ(::read(report[0], seen, 4), 4);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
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

}  // namespace
}  // namespace vantorel::shell::control
