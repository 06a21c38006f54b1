/*
 * Runs the connect, disconnect and status tasks against the folders of a ClientEnv, with a small
 * shell script in place of the claude program. The script's body decides how each request ends,
 * and the environment keeps a list of the calls made. Outcomes are flattened to one string, so
 * message, code and hint are compared together. The file clients are judged by the exact text left
 * on disk and by the number of backups.
 */
#include "shell/clients/actions.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "shell/clients/testing/client_env.hpp"

namespace vantorel::shell::clients {
namespace {

using core::operation::ErrorCode;
using testing::ClientEnv;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

const std::string kServer = "/opt/vantorel/vantorel-mcp";

// The id must be one from the catalogue, as the result of the search is used without a check.
const AiClientSpec& spec(std::string_view id) { return *find_ai_client(id); }

// "ok|message|hint" or "code|message|hint" of an outcome.
std::string summary(const ActionOutcome& r) {
  // An absent hint is shown as the word null, so a missing hint and an empty one look different.
  if (r) return "ok|" + r->message + "|" + r->restart_hint.value_or("null");
  return std::string(core::operation::error_code_word(r.error().code)) + "|" + r.error().message +
         "|" + r.error().hint.value_or("null");
}

// Looks the folders up on each call, so the ClientEnv of the test must exist before this is used.
ActionOutcome connect(std::string_view id) {
  return connect_ai_client_task(spec(id), ai_client_config_dirs().value(), kServer,
                                std::chrono::system_clock::now());
}
ActionOutcome disconnect(std::string_view id) {
  return disconnect_ai_client_task(spec(id), ai_client_config_dirs().value(),
                                   std::chrono::system_clock::now());
}

// Counts names with ".backup-" directly in dir, adding 1 or 0 per entry. The folder must exist, or
// the iterator throws.
std::size_t backups_in(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    n += e.path().filename().string().find(".backup-") != std::string::npos;
  return n;
}

TEST(ConnectAiClient, FileClients) {
  ClientEnv env;
  const std::string cursor_hint = std::string(spec("cursor").restart_hint);
  EXPECT_EQ(summary(connect("cursor")),
            "not_found|Cursor is not installed|Install Cursor and open it once, then try again.");
  // The refusal must not leave a folder behind, since the folder alone would make the client count
  // as installed from then on.
  EXPECT_FALSE(fs::exists(env.home / ".cursor"));

  // An empty folder is enough for Cursor to count as installed.
  fs::create_directories(env.home / ".cursor");
  EXPECT_EQ(summary(connect("cursor")), "ok|Vantorel was added to Cursor.|" + cursor_hint);
  // There was no earlier file, so there is nothing to back up.
  EXPECT_EQ(backups_in(env.home / ".cursor"), 0u);
  // The same path a second time changes nothing: no hint, and no backup on the line below.
  EXPECT_EQ(summary(connect("cursor")), "ok|Cursor is already connected to Vantorel.|null");
  EXPECT_EQ(backups_in(env.home / ".cursor"), 0u);

  // The program moved: the entry is replaced, its env kept, the old file backed up.
  write_file(
      env.home / ".cursor" / "mcp.json",
      R"({"mcpServers":{"vantorel":{"type":"stdio","command":"/old/vantorel-mcp","env":{"K":"v"}}}})");
  EXPECT_EQ(summary(connect("cursor")), "ok|Vantorel was added to Cursor.|" + cursor_hint);
  // The wanted text has line breaks and indentation that the one-line input lacked, so this shows
  // both that env was kept and that the file was written anew.
  EXPECT_NE(read_file(env.home / ".cursor" / "mcp.json").find("\"env\": {\n        \"K\": \"v\""),
            std::string::npos);
  // Both earlier counts were 0, so this one backup comes from the replacement.
  EXPECT_EQ(backups_in(env.home / ".cursor"), 1u);

  fs::create_directories(env.config / "Code" / "User");
  EXPECT_EQ(summary(connect("vscode")).substr(0, 3), "ok|");
  // VS Code keeps its entries under "servers", not under "mcpServers" as Cursor does.
  EXPECT_NE(read_file(env.config / "Code" / "User" / "mcp.json").find("\"servers\": {"),
            std::string::npos);

  fs::create_directories(env.home / ".codex");
  EXPECT_EQ(summary(connect("codex-cli")),
            "ok|Vantorel was added to Codex CLI.|Start a new Codex session to use Vantorel.");
  // Written from nothing, so the whole file can be compared.
  EXPECT_EQ(read_file(env.home / ".codex" / "config.toml"),
            "[mcp_servers.vantorel]\ncommand = \"" + kServer + "\"\n");

  // A rewrite would lose the user's comment, so connect must refuse and leave the file exactly as
  // it was.
  const fs::path claude = env.config / "Claude" / "claude_desktop_config.json";
  write_file(claude, "{\n  // mine\n}\n");
  EXPECT_EQ(summary(connect("claude-desktop")),
            "io|" + claude.string() +
                " contains comments or trailing commas; add the Vantorel entry by hand (copy the "
                "preview) so they are "
                "kept|null");
  EXPECT_EQ(read_file(claude), "{\n  // mine\n}\n");
}

TEST(ConnectAiClient, ClaudeCodeRemovesThenAdds) {
  ClientEnv env;
  // No fake program has been set up yet, so the client counts as not installed.
  EXPECT_EQ(summary(connect("claude-code")),
            "not_found|Claude Code is not installed|Install Claude Code and open it once, then try "
            "again.");
  struct Row {
    const char* what;
    const char* body;  // by "$2": get, remove or add
    std::string answer;
    std::vector<std::string> calls;
  };
  // The shape of a logged call: every argument followed by a bar, without the program's name.
  const std::string add = "mcp|add|--scope|user|vantorel|--|" + kServer + "|";
  const std::string get = "mcp|get|vantorel|";
  const std::string remove = "mcp|remove|vantorel|--scope|user|";
  // In the first two rows get fails, so nothing was registered and there is nothing to put back.
  // The second row prints 700 letters and expects 600, which pins the cut of long output. In the
  // third, get reports an old path and add accepts that path alone: "$7" is the path, after mcp,
  // add, --scope, user, vantorel and --. The new path is refused and the fourth call restores the
  // old one.
  const Row rows[] = {
      {"no entry yet",
       "[ \"$2\" = add ] || exit 1\n",
       "ok|Vantorel was added to Claude Code.|Start a new Claude Code session to use Vantorel.",
       {get, remove, add}},
      {"add refused with only standard output",
       "[ \"$2\" = add ] || exit 1\nhead -c 700 /dev/zero | tr '\\0' o; exit 1\n",
       "io|`claude mcp add` failed: " + std::string(600, 'o') + "|null",
       {get, remove, add}},
      // A failed add puts back what was registered before.
      {"add refused after a working registration",
       "case \"$2\" in get) echo '  Command: /previous/vantorel-mcp';; remove) ;; add) [ \"$7\" = "
       "/previous/vantorel-mcp ] "
       "|| { echo 'no room' >&2; exit 1; };; esac\n",
       "io|`claude mcp add` failed: no room|null",
       {get, remove, add, "mcp|add|--scope|user|vantorel|--|/previous/vantorel-mcp|"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The log grows with every call, so it is cleared to leave just this row's calls for the
    // comparison.
    fs::remove(env.log());
    env.fake_claude(r.body);
    EXPECT_EQ(summary(connect("claude-code")), r.answer);
    EXPECT_EQ(env.calls(), r.calls);
  }
}

TEST(ConnectAiClient, AHangingClaudeCodeFailsWithTheAddRequestsTimeOut) {
  ClientEnv env;
  // Sleeps in every request, far longer than the 10 s the message speaks of. The failures of get
  // and remove go unreported, so the error names the add request.
  env.fake_claude("sleep 60\n");
  EXPECT_EQ(summary(connect("claude-code")), "io|`claude mcp add --scope user vantorel -- " +
                                                 kServer + "` did not finish within 10 s|null");
  EXPECT_EQ(env.calls().size(), 3u);  // get, remove, add; nothing to put back
}

TEST(DisconnectAiClient, FileClients) {
  ClientEnv env;
  const fs::path cursor = env.home / ".cursor" / "mcp.json";
  // Nothing is installed here, yet disconnect answers ok, and it must not create the file.
  EXPECT_EQ(summary(disconnect("cursor")), "ok|Cursor was not connected to Vantorel.|null");
  EXPECT_FALSE(fs::exists(cursor));
  // The command is not this program's path: removal goes by the entry's name, whatever it points
  // to. The neighbour "other" must stay.
  write_file(cursor, R"({"mcpServers":{"vantorel":{"command":"/another/copy"},"other":{}}})");
  EXPECT_EQ(summary(disconnect("cursor")),
            "ok|Vantorel was removed from Cursor.|" + std::string(spec("cursor").restart_hint));
  EXPECT_EQ(read_file(cursor), "{\n  \"mcpServers\": {\n    \"other\": {}\n  }\n}\n");
  // Taken after the removal, so that the second disconnect can be shown not to touch the file:
  // same time, and still the one backup of the first.
  const auto time = fs::last_write_time(cursor);
  EXPECT_EQ(summary(disconnect("cursor")), "ok|Cursor was not connected to Vantorel.|null");
  EXPECT_EQ(fs::last_write_time(cursor), time);
  EXPECT_EQ(backups_in(cursor.parent_path()), 1u);

  // The entry sits under a key that VS Code does not use, so it does not count as connected.
  write_file(env.config / "Code" / "User" / "mcp.json", R"({"mcpServers":{"vantorel":{}}})");
  EXPECT_EQ(summary(disconnect("vscode")), "ok|VS Code was not connected to Vantorel.|null");
  // As with connect, a file with a comment is refused rather than rewritten without it.
  write_file(cursor, "{\"mcpServers\":{\"vantorel\":{}}} // mine\n");
  EXPECT_TRUE(
      summary(disconnect("cursor")).starts_with("io|" + cursor.string() + " contains comments"));
}

TEST(DisconnectAiClient, ClaudeCode) {
  ClientEnv env;
  EXPECT_EQ(summary(disconnect("claude-code")),
            "ok|Claude Code was not connected to Vantorel.|null");
  // Without a program there is nothing to run, not even a probe.
  EXPECT_TRUE(env.calls().empty());
  struct Row {
    const char* body;
    std::string answer;
  };
  // Row one: the remove succeeds, which settles it. Row two: get succeeds but remove fails, so an
  // entry is still there and the project scope hint is due; standard error holds only blanks, so
  // the trimmed standard output is quoted instead. Row three: remove and get both fail, which
  // means nothing was registered, and that is an ok.
  const Row rows[] = {
      {"exit 0\n",
       "ok|Vantorel was removed from Claude Code.|Start a new Claude Code session to use "
       "Vantorel."},
      {"[ \"$2\" = get ] && exit 0\necho ' ' >&2; echo ' project scope '; exit 1\n",
       "io|`claude mcp remove` failed: project scope|Vantorel may be registered in a project "
       "scope; run `claude mcp "
       "remove vantorel` in that project."},
      {"exit 1\n", "ok|Claude Code was not connected to Vantorel.|null"},
  };
  for (const Row& r : rows) {
    env.fake_claude(r.body);
    EXPECT_EQ(summary(disconnect("claude-code")), r.answer) << r.body;
  }
}

TEST(AiClientsStatus, NothingInstalledGivesEightRecordsWithPreviews) {
  ClientEnv env;
  const AiClientDirs dirs = ai_client_config_dirs().value();
  const AiClientsStatus s = ai_clients_status_task(dirs, kServer);
  ASSERT_EQ(s.clients.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    // The records follow the catalogue although the probes run on separate threads and may end in
    // any order.
    EXPECT_EQ(s.clients[i].id, kAiClients[i].id);
    EXPECT_FALSE(s.clients[i].installed || s.clients[i].registered || s.clients[i].up_to_date);
    EXPECT_NE(s.clients[i].preview.find(kServer), std::string::npos);
  }
  // The places checked from here on differ in form: 1 is a shell command, 3 uses the "servers"
  // key, 4 adds an empty args list and 6 is TOML.
  EXPECT_EQ(s.clients[1].preview, "claude mcp add --scope user vantorel -- " + kServer);
  EXPECT_EQ(s.clients[3].preview,
            "{\n  \"servers\": {\n    \"vantorel\": {\n      \"type\": \"stdio\",\n      "
            "\"command\": \"" +
                kServer + "\"\n    }\n  }\n}");
  EXPECT_TRUE(s.clients[4].preview.ends_with("\"args\": []\n    }\n  }\n}"));
  EXPECT_EQ(s.clients[6].preview, "[mcp_servers.vantorel]\ncommand = \"" + kServer + "\"\n");
  const std::string json = clients_status_json(s);
  EXPECT_TRUE(json.starts_with(
      R"({"mcpCommand":"/opt/vantorel/vantorel-mcp","clients":[{"id":"claude-desktop","name":"Claude Desktop","installed":false,"method":"config","configPath":")"))
      << json;
  EXPECT_NE(
      json.find(
          R"("method":"cli","configPath":null,"cliPath":null,"registered":false,"upToDate":false,"preview":)"),
      std::string::npos);

  // Without a server the previews are still given, with a placeholder for the path. In the shell
  // command it is quoted, because a shell would read its angle brackets as redirection.
  const AiClientsStatus none = ai_clients_status_task(dirs, std::nullopt);
  EXPECT_EQ(none.clients[1].preview,
            "claude mcp add --scope user vantorel -- \"<path to vantorel-mcp>\"");
  EXPECT_NE(none.clients[2].preview.find("\"command\": \"<path to vantorel-mcp>\""),
            std::string::npos);
  EXPECT_TRUE(clients_status_json(none).starts_with(R"({"mcpCommand":null,)"));
  // An absent hint leaves no key at all, while mcpCommand is written as null.
  EXPECT_EQ(clients_status_json(none).find("mcpHint"), std::string::npos);
  AiClientsStatus hinted = none;
  hinted.mcp_hint = "build it";
  EXPECT_TRUE(clients_status_json(hinted).ends_with(R"(],"mcpHint":"build it"})"));
}

TEST(AiClientsStatus, RegistrationAndUpToDateByClient) {
  ClientEnv env;
  const AiClientDirs dirs = ai_client_config_dirs().value();
  struct Row {
    const char* client;
    fs::path file;
    std::string text;
    bool registered, up_to_date;
  };
  const fs::path cursor = env.home / ".cursor" / "mcp.json";
  // Any entry under the right name counts as registered; up to date also needs the right command.
  // So a moved path or a bare string gives true and false, and text that does not parse gives
  // false twice. A comment with a trailing comma is still read here, although connect refuses to
  // edit such a file. For Claude Code, a get that succeeds without a "Command:" line counts as up
  // to date, as there is no other path to hold against it.
  const Row rows[] = {
      {"cursor", cursor, R"({"mcpServers":{"vantorel":{"command":"/opt/vantorel/vantorel-mcp"}}})",
       true, true},
      {"cursor", cursor, R"({"mcpServers":{"vantorel":{"command":"/moved/vantorel-mcp"}}})", true,
       false},
      {"cursor", cursor,
       "{\"mcpServers\":{\"vantorel\":{\"command\":\"/opt/vantorel/vantorel-mcp\"},}} // c\n", true,
       true},
      {"cursor", cursor, R"({"mcpServers":{"vantorel":"/opt/vantorel/vantorel-mcp"}})", true,
       false},
      {"cursor", cursor, R"({"mcpServers":{}})", false, false},
      {"cursor", cursor, "not json", false, false},
      {"codex-cli", env.home / ".codex" / "config.toml",
       "mcp_servers.vantorel.command = \"/opt/vantorel/vantorel-mcp\"\n", true, true},
      {"codex-cli", env.home / ".codex" / "config.toml", "[mcp_servers.vantorel\n", false, false},
      {"claude-code", env.bin / "claude", "#!/bin/sh\necho 'vantorel: registered'\n", true, true},
      {"claude-code", env.bin / "claude", "#!/bin/sh\necho 'Command: /moved/x'\n", true, false},
      {"claude-code", env.bin / "claude", "#!/bin/sh\nexit 1\n", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Rows for one client overwrite the same file. The mode set next is needed for the claude
    // rows, whose file is a script to be run; it does not matter to the others.
    write_file(r.file, r.text);
    ::chmod(r.file.c_str(), 0755);
    const AiClientStatus s = probe_ai_client(spec(r.client), dirs, kServer);
    // Holds even where the file cannot be parsed: being installed does not depend on its content.
    EXPECT_TRUE(s.installed);
    EXPECT_EQ(s.registered, r.registered);
    EXPECT_EQ(s.up_to_date, r.up_to_date);
    // Without the server no entry is up to date.
    EXPECT_FALSE(probe_ai_client(spec(r.client), dirs, std::nullopt).up_to_date);
  }
}

TEST(AiClientsStatus, AThrowingProbeLosesOnlyItsRecordAndCallsOverlapWhole) {
  ClientEnv env;
  const AiClientDirs dirs = ai_client_config_dirs().value();
  const AiClientsStatus s =
      ai_clients_status_task(dirs, kServer,
                             [](const AiClientSpec& spec, const AiClientDirs& d,
                                const std::optional<std::string>& server) {
                               // Leaves the probe's thread function as an exception, which the
                               // task must catch there; otherwise the test program would end.
                               if (spec.id == "vscode") throw std::runtime_error("probe broke");
                               return probe_ai_client(spec, d, server);
                             });
  // Eight clients less the one that threw. The gap is closed, so cursor and windsurf follow each
  // other at places 2 and 3.
  ASSERT_EQ(s.clients.size(), 7u);
  EXPECT_EQ(s.clients[2].id, "cursor");
  EXPECT_EQ(s.clients[3].id, "windsurf");

  // The pause keeps both status runs busy at the same time. Each must still return all eight
  // records, as the two share no results.
  env.fake_claude("sleep 0.3; echo 'Command: /x'\n");
  auto a = std::async(std::launch::async,
                      [&] { return ai_clients_status_task(dirs, kServer).clients.size(); });
  auto b = std::async(std::launch::async,
                      [&] { return ai_clients_status_task(dirs, kServer).clients.size(); });
  EXPECT_EQ(a.get(), 8u);
  EXPECT_EQ(b.get(), 8u);
}

TEST(AiClientsStatus, AFifoAtAConfigurationPathIsRefusedWithoutWaiting) {
  ClientEnv env;
  const AiClientDirs dirs = ai_client_config_dirs().value();
  const fs::path cursor = env.home / ".cursor" / "mcp.json";
  fs::create_directories(cursor.parent_path());
  // Opening a FIFO to read normally blocks until someone opens it to write, so code that just
  // opened this path would hang.
  ASSERT_EQ(::mkfifo(cursor.c_str(), 0600), 0);
  // Each call must answer at once; one that waits on the FIFO is freed by
  // a writer opening it, and fails the test.
  const auto bounded = [&](auto call) {
    // Run on another thread so that the wait can be limited. The future of std::async waits in its
    // destructor, so a hung call must be freed before this function can end.
    auto answer = std::async(std::launch::async, call);
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Opening the write end and closing it again gives a blocked reader the end of the file.
      // O_NONBLOCK makes the open fail at once when there is no reader, instead of hanging here
      // too; hence the test of fd.
      const int fd = ::open(cursor.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the call waited on the FIFO";
    }
    return answer.get();
  };
  const AiClientStatus s = bounded([&] { return probe_ai_client(spec("cursor"), dirs, kServer); });
  // The probe has no error to return, so a path it cannot read shows as not registered.
  EXPECT_FALSE(s.registered);
  const std::string refused = "io|cannot read " + cursor.string() + ": not a regular file|null";
  EXPECT_EQ(bounded([] { return summary(connect("cursor")); }), refused);
  // Disconnect must report the error too, and not claim that Cursor was not connected.
  EXPECT_EQ(bounded([] { return summary(disconnect("cursor")); }), refused);
  struct stat st {};
  // lstat looks at the path without opening it, so this cannot block on the FIFO.
  ASSERT_EQ(::lstat(cursor.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as it was
  EXPECT_EQ(backups_in(cursor.parent_path()), 0u);
}

TEST(AiClientActionResult, IsWrittenWithANullHint) {
  // The page can rely on restartHint being there, as null when there is no hint.
  EXPECT_EQ(action_result_json({true, "m", std::nullopt}),
            R"({"ok":true,"message":"m","restartHint":null})");
  EXPECT_EQ(action_result_json({true, "m", "h"}), R"({"ok":true,"message":"m","restartHint":"h"})");
}

}  // namespace
}  // namespace vantorel::shell::clients
