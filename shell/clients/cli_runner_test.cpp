/*
 * Tests the runner with small shell scripts in place of `claude`, so real processes, pipes and
 * signals take part, and tests the text readers on literal strings. ClientEnv supplies the
 * scripts, the folders and the record of calls. The time-limit test waits out the default limit
 * once for each of its two scripts, so it takes at least 20 seconds.
 */
#include "shell/clients/cli_runner.hpp"

#include <gtest/gtest.h>

#include "shell/clients/testing/client_env.hpp"

namespace vantorel::shell::clients {
namespace {

using testing::ClientEnv;
using testing::read_file;
using testing::write_script;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(CliRunner, CollectsOutputAndExitStatusWithoutAShell) {
  ClientEnv env;
  struct Row {
    const char* body;
    std::string out, err;
    bool success;
  };
  // The third row prints byte 0xFF, which is not valid UTF-8: standard output becomes empty, while
  // standard error and the success flag are unaffected.
  const Row rows[] = {
      {"exit 0\n", "", "", true},
      {"echo nope >&2; exit 1\n", "", "nope\n", false},
      {"printf 'a\\377b'; echo fine >&2\n", "", "fine\n", true},
      // The server path arrives as one argument, blanks and quotes included.
      {"printf '%s\\n' \"$#\" \"$2\"\n", "2\na b \"c\" $(x)\n", "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    const fs::path program = env.fake_claude(r.body);
    const auto out = run_ai_client_cli(program, {"mcp", "a b \"c\" $(x)"}).value();
    EXPECT_EQ(out.stdout_text, r.out);
    EXPECT_EQ(out.stderr_text, r.err);
    EXPECT_EQ(out.success, r.success);
  }
  // The record puts a bar after each argument, so this also shows that the blanks did not split
  // the second one.
  EXPECT_EQ(env.calls().back(), "mcp|a b \"c\" $(x)|");
}

TEST(CliRunner, RunsInHomeWithThePathLedByItsFolderAndNothingOnStdin) {
  ClientEnv env;
  // `cat` ends at once only because standard input is /dev/null.
  const fs::path program = env.fake_claude("pwd; echo \"$PATH\"; cat; echo end\n");
  const auto out = run_ai_client_cli(program, {}).value();
  // The folder appears twice because the runner puts it in front of a PATH that already begins
  // with it.
  EXPECT_EQ(out.stdout_text, env.home.string() + "\n" + env.bin.string() + ":" + env.bin.string() +
                                 ":/usr/bin:/bin\nend\n");
  EXPECT_EQ(child_path_value("/x/y/claude", std::nullopt), "/x/y");
  // Without a home folder the child starts in the current one.
  ::unsetenv("HOME");
  // The working folder belongs to the whole test process, so it is put back at the end.
  const fs::path cwd = fs::current_path();
  fs::current_path(env.root);
  EXPECT_TRUE(
      run_ai_client_cli(program, {}).value().stdout_text.starts_with(env.root.string() + "\n"));
  fs::current_path(cwd);
}

TEST(CliRunner, DrainsAChattyProgramAndKeepsOneMebibyte) {
  ClientEnv env;
  const fs::path program =
      env.fake_claude("head -c 3000000 /dev/zero | tr '\\0' x >&2; echo done\n");
  // 3,000,000 bytes are more than the limit and a default pipe hold, so "done" appears only if the
  // surplus is drained too.
  const auto out = run_ai_client_cli(program, {}).value();
  EXPECT_EQ(out.stdout_text, "done\n");
  EXPECT_EQ(out.stderr_text.size(), std::size_t{1} << 20);
}

TEST(CliRunner, AMissingProgramCannotRun) {
  ClientEnv env;
  const auto r = run_ai_client_cli(env.bin / "nothing", {"mcp"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "cannot run " + (env.bin / "nothing").string() + ": No such file or directory");
}

TEST(CliRunner, AHangingProgramIsStoppedAtTheLimitWithItsGrandchild) {
  ClientEnv env;
  // The second forks a sleeping grandchild that holds both pipes and exits.
  const char* bodies[] = {"sleep 60\n", "(sleep 60 &) ; exit 0\n"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const fs::path program = env.fake_claude(body);
    const auto start = Clock::now();
    const auto r = run_ai_client_cli(program, {"mcp", "get", "vantorel"});
    const auto took = Clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "`claude mcp get vantorel` did not finish within 10 s");
    EXPECT_GE(took, std::chrono::seconds(10));
    // Well below the 60 s sleep, so the call cannot have waited for the sleeper to finish.
    EXPECT_LT(took, std::chrono::seconds(20));
  }
}

TEST(CliCommandReader, TakesTheFirstCommandLineWithText) {
  struct Row {
    const char* out;
    std::optional<std::string> command;
  };
  // In the third row the bare "Command:" is passed over; the next line is trimmed of a no-break,
  // an em and an ideographic space, while the blank inside "/y z" stays.
  const Row rows[] = {
      {"vantorel:\r\n  Scope: User\r\n  Command: /opt/v/vantorel-mcp  \r\n", "/opt/v/vantorel-mcp"},
      {"command: /x\n", std::nullopt},
      {"Command:\n\u00a0Command:\u2003/y z\u3000\n", "/y z"},
      {"Commands: /x\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(read_cli_command(r.out), r.command) << r.out;
}

TEST(CliProbe, FoundOnlyOnSuccess) {
  ClientEnv env;
  // The output has a valid "Command:" line, but exit code 1 decides.
  EXPECT_EQ(probe_cli_registration(env.fake_claude("echo 'Command: /a'; exit 1\n")).found, false);
  const auto found = probe_cli_registration(env.fake_claude("echo 'Command: /a'\n"));
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.command, "/a");
  const auto bare = probe_cli_registration(env.fake_claude("echo registered\n"));
  EXPECT_TRUE(bare.found);
  EXPECT_FALSE(bare.command);
  EXPECT_EQ(env.calls().back(), "mcp|get|vantorel|");
}

TEST(CliFailureDetail, PrefersStderrAndCutsCharacters) {
  CliOutput out;
  // Blank standard error counts as empty, so standard output is used.
  out.stderr_text = " \n\t";
  out.stdout_text = "  " + std::string(700, 'x') + "  ";
  EXPECT_EQ(cli_failure_detail(out), std::string(600, 'x'));
  // The accented letter is two bytes but one character: 1 + 599 makes 600 characters in 601 bytes.
  out.stderr_text = "\u00e9" + std::string(700, 'e');
  EXPECT_EQ(cli_failure_detail(out), "\u00e9" + std::string(599, 'e'));
}

}  // namespace
}  // namespace vantorel::shell::clients
