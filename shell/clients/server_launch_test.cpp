// The registered entry starts the real MCP server: connect writes the entry,
// the command read back from the client's file is started as a client would
// start it, and it answers initialize over its standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/clients/actions.hpp"
#include "shell/clients/json_config.hpp"
#include "shell/clients/testing/client_env.hpp"
#include "shell/clients/toml_config.hpp"

extern char** environ;

namespace vantorel::shell::clients {
namespace {

using testing::ClientEnv;
using testing::read_file;
namespace fs = std::filesystem;

// Starts `command`, sends one initialize request and gives the first line
// it answers within 30 s.
std::string first_answer_to_initialize(const std::string& command) {
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return "no pipes";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::string arg0 = command;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, command.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) return "cannot start " + command;
  const std::string request =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
      R"("clientInfo":{"name":"registration-test","version":"1"}}})"
      "\n";
  (void)!::write(to_child[1], request.data(), request.size());
  std::string got;
  pollfd p{from_child[0], POLLIN, 0};
  while (got.find('\n') == std::string::npos && ::poll(&p, 1, 30'000) > 0) {
    char buf[4096];
    const ssize_t n = ::read(from_child[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(to_child[1]);
  ::close(from_child[0]);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got.substr(0, got.find('\n'));
}

TEST(RegisteredServer, TheCommandWrittenForCursorAndCodexAnswersInitialize) {
  const fs::path server = fs::canonical(VANTOREL_MCP_PROGRAM);
  ClientEnv env;
  fs::create_directories(env.home / ".cursor");
  fs::create_directories(env.home / ".codex");
  const AiClientDirs dirs = ai_client_config_dirs().value();
  for (const char* id : {"cursor", "codex-cli"}) {
    ASSERT_TRUE(connect_ai_client_task(*find_ai_client(id), dirs, server.string(),
                                       std::chrono::system_clock::now()));
  }
  const auto json = read_json_config(env.home / ".cursor" / "mcp.json").value();
  const std::optional<JsonEntry> cursor = find_json_entry(json.root, "mcpServers");
  const std::optional<JsonEntry> codex =
      find_toml_entry(read_file(env.home / ".codex" / "config.toml"));
  ASSERT_TRUE(cursor && cursor->command && codex && codex->command);
  for (const std::string& command : {*cursor->command, *codex->command}) {
    EXPECT_EQ(command, server.string());
    const std::string answer = first_answer_to_initialize(command);
    EXPECT_NE(answer.find(R"("id":1)"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("protocolVersion")"), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace vantorel::shell::clients
