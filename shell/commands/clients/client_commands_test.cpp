/*
 * Drives the AI-client commands through a CommandShell, as the page would, and compares what they
 * answer. The tests set up a ClientEnv, whose home folder holds the clients' config files, and
 * read each finished answer back as a log entry. The first test goes through refusals and checks
 * that they left the home folder alone. The second starts from a config file written by hand and
 * follows it from the status to the removal.
 */
#include "shell/commands/clients/client_commands.hpp"

#include <gtest/gtest.h>

#include "shell/clients/testing/client_env.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::clients {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using shell::clients::testing::ClientEnv;
namespace fs = std::filesystem;

TEST(ClientCommands, RefusalsComeBeforeAnyWork) {
  ClientEnv env;
  CommandShell s;
  struct Row {
    const char* command;
    const char* payload;
    const char* rejection;
  };
  const std::string known =
      "Known clients: claude-desktop, claude-code, cursor, vscode, windsurf, gemini-cli, "
      "codex-cli, lm-studio";
  // "Cursor" differs from a known id only in its capital letter, so the first row also pins that
  // ids match by exact case.
  const Row rows[] = {
      {"connect_ai_client", R"({"id":"Cursor"})", "unknown AI client 'Cursor'"},
      {"disconnect_ai_client", R"({"id":"devin"})", "unknown AI client 'devin'"},
      // The test program has no server beside it.
      {"connect_ai_client", R"({"id":"cursor"})", "vantorel-mcp was not found next to the app"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.payload);
    const Log::Entry answer = s.call(r.command, r.payload);
    ASSERT_EQ(answer.kind, Log::Entry::kRejected);
    const base::json::Value body = frame::testing::parse(answer.json);
    EXPECT_EQ(body.find("message")->as_string(), r.rejection);
    const bool unknown = std::string(r.rejection).starts_with("unknown");
    EXPECT_EQ(body.find("code")->as_string(), unknown ? "bad_request" : "not_found");
    if (unknown) {
      EXPECT_EQ(body.find("hint")->as_string(), known);
    }
  }
  // A wrong argument type is refused while the arguments are decoded, before the command's body
  // runs. That rejection is a bare JSON string with no code or message field, so the whole text is
  // compared.
  const Log::Entry wrong = s.call("connect_ai_client", R"({"id":7})");
  EXPECT_EQ(wrong.json,
            "\"invalid args `id` for command `connect_ai_client`: invalid type: integer `7`, "
            "expected a string\"");
  // The last row named a known client, so a connect that wrote its config before looking for the
  // server would have left this folder behind.
  EXPECT_FALSE(fs::exists(env.home / ".cursor"));
  ::unsetenv("HOME");
  const Log::Entry no_home = s.call("ai_clients_status", "{}");
  // The password database still knows root's home; only a missing one fails.
  if (no_home.kind == Log::Entry::kRejected) {
    EXPECT_EQ(frame::testing::parse(no_home.json).find("message")->as_string(),
              "cannot determine the user's home and config folders");
  }
}

TEST(ClientCommands, StatusAndDisconnectAnswerThroughTheBlockingPool) {
  ClientEnv env;
  CommandShell s;
  shell::clients::testing::write_file(env.home / ".cursor" / "mcp.json",
                                      R"({"mcpServers":{"vantorel":{"command":"/x"}}})");
  const Log::Entry status = s.call("ai_clients_status", "{}");
  ASSERT_EQ(status.kind, Log::Entry::kResolved) << status.json;
  EXPECT_TRUE(status.json.starts_with(R"({"mcpCommand":null,"clients":[{"id":"claude-desktop")"))
      << status.json;
  EXPECT_NE(status.json.find(R"("id":"cursor","name":"Cursor","installed":true,"method":"config")"),
            std::string::npos);
  // The entry written above runs "/x", so Cursor counts as registered but not as up to date.
  EXPECT_NE(status.json.find(R"("registered":true,"upToDate":false)"), std::string::npos);

  const Log::Entry gone = s.call("disconnect_ai_client", R"({"id":"cursor"})");
  EXPECT_EQ(gone.kind, Log::Entry::kResolved);
  EXPECT_EQ(
      gone.json,
      R"({"ok":true,"message":"Vantorel was removed from Cursor.","restartHint":"Restart Cursor (or toggle Vantorel in Settings → MCP) to load it."})");
}

}  // namespace
}  // namespace vantorel::shell::commands::clients
