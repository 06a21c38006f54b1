// The program driven over its standard streams: the raw JSON-RPC rules,
// exit codes and streams, and the token never reaching the log.
#include "apps/mcp/server/session.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "apps/mcp/control/testing/stand_in.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"

extern char** environ;

namespace vantorel::apps::mcp::server {
namespace {

namespace json = base::json;

// What one run of the program left behind once it ended. The exit code stays -1 until drive has
// waited for the process.
struct ProcessRun {
  int exit_code = -1;
  std::string out;
  std::string err;
  // Splits on line feeds and drops them. A last line without a line feed still counts, a blank
  // line comes back as an empty string, and empty output gives no lines.
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
};

// Starts `program` with `args` and `env` (added to a clean environment),
// writes `input`, waits (bounded) until `answers` lines came back, then
// closes its input and collects everything.
ProcessRun drive(const char* program, std::vector<std::string> args, std::vector<std::string> env, const std::string& input,
          std::size_t answers = 0) {
  // A program that ends before it reads its input (--version) closes the
  // pipe under the writer: that is an EPIPE here, not the test's death.
  static const bool sigpipe_ignored = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)sigpipe_ignored;
  // In each pair index 0 is the read end and index 1 the write end, so the child gets in[0],
  // out[1] and err[1] and the test keeps the other three.
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the original ends out of the child, while the copies dup2 makes on 0, 1 and 2
  // do not carry the flag. If the child inherited in[1], it would hold its own input open and
  // would not see the end of input when the test closes it.
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // argv points into these strings, so the vector has to be complete before the first pointer is
  // taken; a later insert could move them. The same holds for env and envp below.
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // env is this function's own copy. The child sees these entries and nothing of the test's
  // environment, so a control file of the real home directory cannot change a result.
  env.push_back("HOME=/nonexistent-home");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, program, &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // A pipe may take less than it is offered, so the loop goes on from what was written. A failed
  // write ends the loop without failing the test: the program may have exited early, and its
  // output and exit code are still wanted.
  std::size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ProcessRun r;
  bool in_open = true;
  // Two limits share this moment: at 20 seconds the input is closed even if answers are missing,
  // and 10 seconds later, 30 in total, collecting stops. A program that hangs then shows up as
  // missing lines.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool out_open = true, err_open = true;
  // Ends when both streams report their end, normally because the program exited. Standard error
  // is drained along with standard output, so a chatty log cannot fill its pipe and stall the
  // program.
  while (out_open || err_open) {
    // Counts complete lines, since an answer may arrive in pieces. With `answers` at 0 the
    // condition holds in the first round and the input is closed at once.
    std::size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    if (in_open && (lines >= answers || std::chrono::steady_clock::now() > deadline)) {
      ::close(in[1]);
      in_open = false;
    }
    // poll skips an entry whose descriptor is -1 and leaves its revents at 0, so a stream that has
    // ended is passed over while the other is still read.
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    // The 100 ms limit brings the loop back to its deadline checks even while the program writes
    // nothing.
    if (::poll(fds, 2, 100) < 0) break;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      // Tests for any event rather than POLLIN: a closed pipe may report POLLHUP alone, and the
      // read that returns 0 is what marks the stream as ended.
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
        continue;
      }
      (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline + std::chrono::seconds(10)) break;
  }
  // Still open when the program closed both its streams before enough answers came, as with
  // --version, or when the loop gave up. It must be closed before waitpid, or a program still
  // waiting for input would not end.
  if (in_open) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A normal exit gives its own code. A death by signal gives 128 plus the signal number, as a
  // shell reports it: SIGSEGV (11) becomes 139, which no expected code here equals.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Carries its own line feed, so other lines can be appended directly. Its answer has id 0 and
// counts toward the number of answers passed to drive.
const std::string kInit =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n";

// The id and the error code of an answer line ("1 -32600"), or the id and
// "ok".
std::string summary(const std::string& line) {
  // Text that does not parse comes back as a string no expected list contains, so the comparison
  // fails and shows the offending line.
  auto v = json::parse(line);
  if (!v) return "not JSON: " + line;
  const json::Value* error = v.value().find("error");
  // The id is written as JSON, which keeps types apart: the string id x reads \"x\" with its
  // quotes, the number 7 reads 7, and an unknown id reads null. An answer without an id member
  // breaks the precondition of this line.
  return json::to_text(*v.value().find("id")) + " " +
         (error ? json::to_text(*error->find("code")) : std::string("ok"));
}

// Feeds one bad line of each sort between good ones. Thirteen lines go in and eleven answers come
// out, because the notification and the response (id 9) get none.
TEST(StdioSession, MalformedLinesAreAnsweredAndServingGoesOn) {
  // One byte over the limit, all spaces, so there is no id to find and the refusal carries null.
  const std::string over_long(kMaxMcpMessage + 1, ' ');
  const std::string input = kInit + "not json\n" + "\xff\xfe\n" + "[1,2]\n" + R"({"jsonrpc":"1.0","id":7,"method":"ping"})" +
                            "\n" + R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})" + "\n" +
                            R"({"jsonrpc":"2.0","id":8,"method":5})" + "\n" + over_long + "\n" +
                            R"({"jsonrpc":"2.0","id":"x","method":"ping"})" + "\n" +
                            R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n" +
                            R"({"jsonrpc":"2.0","id":9,"result":{}})" + "\n" +
                            R"({"jsonrpc":"2.0","id":10,"method":"no/such"})" + "\n" +
                            R"({"jsonrpc":"2.0","id":-3,"method":"ping"})";  // no final line feed
  // Ten answers is the right number to wait for: the eleventh belongs to the unterminated ping,
  // which is complete only when the input closes. Waiting for eleven would run into the 20 second
  // deadline.
  const ProcessRun r = drive(VANTOREL_MCP_PROGRAM, {}, {}, input, 10);  // the last line waits for the end
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> expected = {
      "0 ok", "null -32700", "null -32700", "null -32600", "7 -32600", "null -32600", "8 -32600",
      "null -32600", "\"x\" ok", "10 -32601", "-3 ok"};
  // The first eight answers, initialize and seven refusals, are compared in input order. The last
  // three (\"x\", 10 and -3) belong to requests that run as tasks, so both lists are sorted from
  // index 8 on before comparing.
  std::vector<std::string> got;
  for (const auto& l : r.lines()) got.push_back(summary(l));
  std::sort(got.begin() + 8, got.end());  // tasks answer in any order
  std::vector<std::string> want = expected;
  std::sort(want.begin() + 8, want.end());
  EXPECT_EQ(got, want);
  // 67108864 is kMaxMcpMessage written out, 64 * 1024 * 1024; a change of that constant has to be
  // repeated in this text.
  EXPECT_NE(r.out.find(R"("message":"message larger than 67108864 bytes")"), std::string::npos);
  EXPECT_NE(r.out.find(R"({"code":-32601,"message":"no/such"})"), std::string::npos);
}

// Calls the line reader directly, without a process, and checks that refusing a deep value does
// not lose the id, whether it stands before or after that value.
TEST(ReadMcpLine, NestingBeyondTheDepthLimitIsRefusedAsALimitUnderItsId) {
  // 200 levels must stay above json::depth_limit(), or these lines would parse and the refusal
  // would not happen.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  std::string deeper;
  // 100,000 nested objects in front of the id: finding id 12 behind them shows that the search for
  // the id copes with nesting far beyond the limit.
  for (int i = 0; i < 100000; ++i) deeper += R"({"a":)";
  deeper += "1" + std::string(100000, '}');
  // The cases in order: id before the deep value, id after it, id after the far deeper one, a bare
  // array that has no id, and an id that is an array and so cannot be echoed. The last two expect
  // null.
  struct Case {
    std::string line;
    json::Value id;
  } const cases[] = {
      {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":)" + deep + "}", json::Value(4)},
      {R"({"jsonrpc":"2.0","method":"ping","params":{"x":)" + deep + R"(},"id":"last"})", json::Value("last")},
      {R"({"jsonrpc":"2.0","method":"ping","params":)" + deeper + R"(,"id":12})", json::Value(12)},
      {deep, json::Value()},
      {R"({"jsonrpc":"2.0","method":"ping","params":)" + deep + R"(,"id":[1]})", json::Value()},  // no valid id
  };
  for (const Case& c : cases) {
    const McpLine m = read_mcp_line(c.line);
    EXPECT_EQ(m.kind, McpLine::Kind::kRefused);
    EXPECT_EQ(m.error.code, kInvalidRequest);
    // The column where reading stopped differs from case to case, so the message is checked by its
    // start and its end, with the limit taken from the reader itself.
    EXPECT_TRUE(m.error.message.starts_with("message nested too deeply: it holds arrays or objects more than " +
                                            std::to_string(json::depth_limit()) + " levels deep (stopped at column "))
        << m.error.message;
    EXPECT_TRUE(m.error.message.ends_with("); nothing was done, send it with fewer levels")) << m.error.message;
    // The lines run up to hundreds of thousands of characters, so a failure shows the last 20,
    // which are enough to tell the cases apart.
    EXPECT_EQ(m.id, c.id) << c.line.substr(c.line.size() - 20);
  }
}

// The bound is on what the values hold once parsed, not on the length of the text. The first line
// is 4053 bytes long, under the 4096 allowed, and is still refused.
TEST(ReadMcpLine, AMessageOverItsBoundIsRefusedUnderItsIdWhereverItStands) {
  // Builds 2001 zeros in 4003 characters: many tiny values, for which the parsed form is much
  // larger than the text.
  std::string numbers = "[0";
  for (int i = 0; i < 2000; ++i) numbers += ",0";
  numbers += "]";
  // Placed after the numbers in the second case, so the size bound is reached first. The refusal
  // must speak of size although the rest is also too deep, and the id behind both must still be
  // found.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  struct Case {
    std::string line;
    json::Value id;
  } const cases[] = {
      {R"({"jsonrpc":"2.0","id":5,"method":"ping","params":)" + numbers + "}", json::Value(5)},
      {R"({"jsonrpc":"2.0","method":"ping","params":)" + numbers + R"(,"deep":)" + deep + R"(,"id":"last"})",
       json::Value("last")},
      {R"({"jsonrpc":"2.0","method":"ping","params":)" + numbers + R"(,"id":1.5})", json::Value()},  // no valid id
  };
  for (const Case& c : cases) {
    // The explicit bound of 4096 bytes is the source of the 4 KiB in the expected message; the
    // default would let these short lines through.
    const McpLine m = read_mcp_line(c.line, 4096);
    EXPECT_EQ(m.kind, McpLine::Kind::kRefused);
    EXPECT_EQ(m.error.code, kInvalidRequest);
    EXPECT_TRUE(m.error.message.starts_with("message too large: it would hold more than 4 KiB of values once read"))
        << m.error.message;
    EXPECT_EQ(m.id, c.id) << c.line.substr(c.line.size() - 20);
  }
}

// Covers the same two refusals through the running program, with the id before the long part,
// after it, and on a last line without a line feed.
TEST(StdioSession, LinesTooLongOrTooDeepAreAnsweredUnderTheirIdAndServingGoesOn) {
  // The filler alone is as long as the largest line accepted, so any member around it pushes the
  // line over the limit.
  const std::string filler(kMaxMcpMessage, ' ');
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string input =
      kInit + R"({"jsonrpc":"2.0","id":"first","method":"ping","params":{"pad":")" + filler + "\"}}\n" +
      R"({"jsonrpc":"2.0","method":"ping","params":{"pad":")" + filler + R"("},"id":21})" + "\n" +
      R"({"jsonrpc":"2.0","method":"ping","params":)" + deep + R"(,"id":22})" + "\n" +
      R"({"jsonrpc":"2.0","id":23,"method":"ping"})" + "\n" +
      R"({"jsonrpc":"2.0","method":"ping","params":{"pad":")" + filler + R"("},"id":"at the end"})";
  // Five of the six answers can arrive while the input is open. The sixth line has no line feed
  // and its id stands at its end, so its answer follows the closing of the input.
  const ProcessRun r = drive(VANTOREL_MCP_PROGRAM, {}, {}, input, 5);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> got;
  for (const auto& l : r.lines()) got.push_back(summary(l));
  // Compared without sorting. Ping 23 is the one request here that runs as a task after
  // initialize, and its answer is among the five awaited before the input closes and completes the
  // last line.
  const std::vector<std::string> want = {"0 ok", "\"first\" -32600", "21 -32600", "22 -32600", "23 ok",
                                         "\"at the end\" -32600"};
  EXPECT_EQ(got, want);
  EXPECT_NE(r.out.find(R"("id":21,"error":{"code":-32600,"message":"message larger than 67108864 bytes"})"),
            std::string::npos);
  EXPECT_NE(r.out.find(R"("id":22,"error":{"code":-32600,"message":"message nested too deeply)"), std::string::npos);
}

// No initialize is sent and no answers are awaited, so the input closes as soon as both lines are
// written. Both must still be answered, and the exit code is 1 although the ping succeeded.
TEST(StdioSession, BeforeInitializeOnlyPingIsAnsweredAndEndOfInputFails) {
  const ProcessRun r = drive(VANTOREL_MCP_PROGRAM, {}, {},
                      R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                      "\n"
                      R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                      "\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.lines().size(), 2u);
  EXPECT_EQ(summary(r.lines().at(0)), "1 ok");
  EXPECT_EQ(summary(r.lines().at(1)), "2 -32600");
  EXPECT_NE(r.err.find("ERROR vantorel-mcp stopped with an error: the input ended before the initialize request"),
            std::string::npos);
}

// Each row is one run of the program. Bad arguments end it with code 2 and a message, while a bad
// profile in the environment gives a warning and the program serves on.
TEST(Program, ExitCodesAndStreamsForArgumentsAndEnvironment) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    // The start that standard output must have. An opening brace marks a run that serves and
    // answers initialize; an empty string matches any output.
    std::string out_start;
    std::string err_has;  // empty: nothing on standard error
  };
  // The row with --profile=core and a bogus VANTOREL_MCP_PROFILE checks precedence: the argument
  // decides, and the log shows profile core.
  const Case cases[] = {
      {{"--version"}, {}, 0, "vantorel-mcp 0.5.2\n", ""},
      {{"--help"}, {"VANTOREL_CONTROL_FILE=/elsewhere"}, 0, "vantorel-mcp 0.5.2\nMCP server", ""},
      {{"--profile", "bogus"}, {}, 2, "", "vantorel-mcp: unknown profile `bogus` (use full or core)\n"},
      {{"--profile"}, {}, 2, "", "vantorel-mcp: --profile needs a value (full or core)\n"},
      {{"-v"}, {}, 2, "", "vantorel-mcp: unknown argument `-v`"},
      {{}, {"VANTOREL_MCP_PROFILE=bogus"}, 0, "{", " WARN VANTOREL_MCP_PROFILE=bogus is not `full` or `core`; using `full`"},
      {{"--profile=core"}, {"VANTOREL_MCP_PROFILE=bogus"}, 0, "{", "profile=\"core\""},
      {{}, {"VANTOREL_MCP_LOG="}, 0, "{", ""},
      {{}, {"VANTOREL_MCP_LOG=warn"}, 0, "{", ""},
      {{}, {"VANTOREL_CONTROL_FILE=  "}, 0, "{", "control_file=  \n"},
  };
  for (const Case& c : cases) {
    // Every run is offered the initialize line. Those that exit at once leave it unanswered, and
    // drive returns when their streams close instead of waiting for the one answer.
    const ProcessRun r = drive(VANTOREL_MCP_PROGRAM, c.args, c.env, kInit, 1);
    const std::string shown = (c.args.empty() ? std::string("(none)") : c.args[0]) + (c.env.empty() ? "" : " " + c.env[0]);
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
    EXPECT_TRUE(r.out.starts_with(c.out_start)) << shown << ": " << r.out.substr(0, 80);
    if (c.err_has.empty()) {
      // A row without expected error text is held to a silent standard error only if it does not
      // serve. The two VANTOREL_MCP_LOG rows do serve, and their logs are checked after the loop.
      if (c.exit_code != 0 || c.out_start != "{") {
        EXPECT_TRUE(r.err.empty()) << shown << ": " << r.err;
      }
    } else {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << shown << ": " << r.err;
    }
  }
  // An empty log setting silences the log entirely, while warn merely removes the startup line,
  // which is why the next check looks for the word starting and not for empty output.
  EXPECT_TRUE(drive(VANTOREL_MCP_PROGRAM, {}, {"VANTOREL_MCP_LOG="}, kInit, 1).err.empty());
  EXPECT_EQ(drive(VANTOREL_MCP_PROGRAM, {}, {"VANTOREL_MCP_LOG=warn"}, kInit, 1).err.find("starting"), std::string::npos);
  // XDG_CONFIG_HOME, when set, decides where the control file is looked for. The last check leaves
  // it out and expects the path under .config in HOME.
  EXPECT_NE(drive(VANTOREL_MCP_PROGRAM, {}, {"XDG_CONFIG_HOME=/cfg"}, kInit, 1)
                .err.find("control_file=/cfg/com.vantorel.desktop/control.json"),
            std::string::npos);
  EXPECT_NE(drive(VANTOREL_MCP_PROGRAM, {}, {}, kInit, 1).err.find("control_file=/nonexistent-home/.config/"),
            std::string::npos);
}

// The resident memory of a process from /proc (kB): "VmRSS" now, "VmHWM" its peak.
std::uint64_t memory_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon must follow directly, so a field name that is just the beginning of a longer one
    // does not match.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      // The rest of the line is padding, the number and a unit. std::stoull skips the leading
      // white space and stops at the unit.
      return std::stoull(line.substr(field.size() + 1));
    }
  }
  // Also the result when the process is gone and its status file cannot be opened, so a 0 means no
  // reading and not an empty process.
  return 0;
}

// The memory figures and answers of one run of peak_of. The sizes are in KiB as /proc gives them,
// and each is the whole process; tests subtract the idle size with above.
struct PeakRun {
  std::uint64_t idle_kib = 0;
  std::uint64_t peak_kib = 0;
  std::uint64_t after_kib = 0;  // resident once the answers are in and it settled
  std::vector<std::string> answers;
  std::string answer;  // the first
};

// Starts `program` (with `env` added), initializes it, notes its resident
// memory, sends `input` and waits (bounded) for `answers` lines, then reads
// the peak the process reached and, when `settled_kib` is given, its
// resident size once it falls to that much above idle (or a bounded wait
// ran out).
PeakRun peak_of(const std::string& input, std::size_t answers = 1, const std::string& program = VANTOREL_MCP_PROGRAM,
                std::vector<std::string> env = {}, std::optional<std::uint64_t> settled_kib = std::nullopt) {
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The argument array needs writable characters, which a const string does not offer, so the path
  // is copied first.
  std::string program_path = program;
  char* argv[] = {program_path.data(), nullptr};
  env.push_back("HOME=/nonexistent-home");
  // Under the sanitizer freed blocks wait in a quarantine before reuse; a
  // small one keeps the peak about what the program itself holds.
  env.push_back("ASAN_OPTIONS=quarantine_size_mb=8:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, program_path.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  // Bytes read but not yet handed out. One read may bring several answers or part of one, so the
  // remainder has to survive between calls of next_line.
  std::string got;
  // Returns the next line without its line feed, reading more as needed. The result is empty when
  // the output ends, a read fails, or 60 seconds pass; the time starts anew with each call.
  const auto next_line = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (const auto lf = got.find('\n'); lf != std::string::npos) {
        std::string l = got.substr(0, lf);
        got.erase(0, lf + 1);
        return l;
      }
      pollfd p{out[0], POLLIN, 0};
      // Waits at most a second at a time so that the deadline is looked at even when nothing
      // arrives.
      if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 1000) < 0) return std::string();
      if (p.revents == 0) continue;
      char buf[65536];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) return std::string();
      got.append(buf, static_cast<std::size_t>(n));
    }
  };
  // Gives up quietly when the pipe fails. The test then notices through the missing answers.
  const auto write_all = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(in[1], bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  };
  PeakRun r;
  write_all(kInit);
  // Idle memory is measured after the initialize answer, so the cost of starting up and opening
  // the session is not counted against the input.
  EXPECT_FALSE(next_line().empty());
  r.idle_kib = memory_kib(pid, "VmRSS");
  // The input is far larger than a pipe holds. Writing it on a second thread lets this one read
  // answers meanwhile; otherwise the program could block on its output while the test blocks on
  // its input.
  std::thread writer([&] { write_all(input); });
  // Adds one entry per expected answer, empty for each that did not come, so the list always has
  // `answers` entries.
  for (std::size_t i = 0; i < answers; ++i) r.answers.push_back(next_line());
  writer.join();
  r.answer = r.answers.empty() ? std::string() : r.answers.front();
  // VmHWM is the highest resident size since the process started. It must be read while the
  // process runs, hence before the input is closed.
  r.peak_kib = memory_kib(pid, "VmHWM");
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Takes at least one reading. Without `settled_kib` it stops there; with it, it reads every 20
  // ms until the size is low enough or 10 seconds are over, because memory may go back some time
  // after the answer.
  do {
    r.after_kib = memory_kib(pid, "VmRSS");
    if (!settled_kib || r.after_kib <= r.idle_kib + *settled_kib) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < settle);
  ::close(in[1]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return r;
}

// Unsigned, so a plain difference would wrap round when the reading is lower than idle or is the 0
// of a failed read; both give 0 here. For example 500 over 300 gives 200, and 300 over 500 gives
// 0.
std::uint64_t above(std::uint64_t kib, std::uint64_t idle_kib) { return kib > idle_kib ? kib - idle_kib : 0; }

// A JSON array of `item`, repeated until the text is about `bytes` long.
std::string array_of(std::string_view item, std::size_t bytes) {
  // Every item is followed by a comma and the last comma is overwritten by the bracket. For \"0\"
  // and 5 bytes the text grows from [ to [0, to [0,0, and ends as [0,0]. `bytes` must be at least
  // 2, or the opening bracket is what gets overwritten.
  std::string text = "[";
  text.reserve(bytes + item.size() + 2);
  while (text.size() < bytes) {
    text += item;
    text += ',';
  }
  text.back() = ']';
  return text;
}

TEST(StdioSession, ALineOfSixtyMegabytesOfTinyValuesCostsABoundedPeak) {
  // Below the 67,108,864 bytes a line may have, so the line is read whole and it is the bound on
  // parsed values that refuses it.
  constexpr std::size_t kBytes = 60'000'000;
  // Above idle: the line (64 MiB with its string's spare room) and what the
  // parse builds before it stops at the bound, about twice the bound while
  // the list of a huge array grows.
  constexpr std::uint64_t kBoundKib = (64 + 2 * (control::kMaxMessageBytes >> 20) + 32) * 1024;
  // Ends inside `arguments`, just before the value of `operations`. The rows add that value and
  // three braces, closing the arguments, the params and the message.
  const std::string tools_call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"apply_operations",)"
                                 R"("arguments":{"model_id":"m1","operations":)";
  const std::string refused = R"("error":{"code":-32600,"message":"message too large: it would hold more than )" +
                              std::to_string(control::kMaxMessageBytes / 1024) + " KiB of values once read";
  struct Row {
    std::string what;
    std::string line;
    std::string answer_has;
  };
  // In the last row each item takes 3 bytes with its comma, so 60,000,000 bytes hold 20,000,000 of
  // them, the number its refusal must report.
  const Row rows[] = {
      {"a request of numbers", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + array_of("0", kBytes) + "}",
       refused},
      {"a tools/call of numbers", tools_call + array_of("0", kBytes) + "}}}", refused},
      {"a tools/call of empty objects", tools_call + array_of("{}", kBytes) + "}}}", refused},
      {"a tools/call of short strings", tools_call + array_of("\"a\"", kBytes) + "}}}", refused},
      // One string of 60 MB holds less than the bound: the tool counts the
      // operations in it without building them, and refuses.
      {"a tools/call of operations as text", tools_call + json::to_text(json::Value(array_of("{}", kBytes))) + "}}}",
       "at most 200 operations per call (got 20000000)"},
  };
  for (const Row& row : rows) {
    // A fresh process for each row: the peak covers a whole process life, so a shared one would
    // carry the highest earlier row into the later ones.
    const PeakRun r = peak_of(row.line + "\n");
    EXPECT_NE(r.answer.find(row.answer_has), std::string::npos) << row.what << ": " << r.answer.substr(0, 300);
    // The id came before the point of refusal: the answer names the call.
    EXPECT_TRUE(r.answer.starts_with(R"({"jsonrpc":"2.0","id":1,)")) << row.what;
    std::cout << "[ peak     ] vantorel-mcp, " << row.what << ": idle " << r.idle_kib / 1024 << " MiB, peak "
              << r.peak_kib / 1024 << " MiB, " << above(r.peak_kib, r.idle_kib) / 1024 << " MiB above idle\n";
    EXPECT_LT(above(r.peak_kib, r.idle_kib), kBoundKib) << row.what;
  }
}

TEST(StdioSession, ArgumentsOfManySmallValuesCostAboutWhatTheyHoldAndTheMemoryGoesBackAfterTheAnswer) {
  // 900,000 empty objects (2.7 MB, about 35 MiB once read) and a million
  // keys of 30 characters (37 MB of text, about 115 MiB once read, keys
  // counted) as a tool's arguments: the call is answered, its peak stays
  // near what the message holds (its text, its tree, and the reader's list
  // growing over the largest object, about as much again), and what it held
  // goes back.
  constexpr std::uint64_t kPeakKib = 320 * 1024;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator keeps the size classes of a million small
  // blocks mapped once they are freed (60 to 95 MiB here, as it happens);
  // the plain build gives them back (0 MiB) and holds the bound below.
  constexpr std::uint64_t kSettledKib = kPeakKib;
#else
  // What may remain above idle once the call is answered. It is far below what the message held,
  // so a tree or a text kept by mistake would go over it.
  constexpr std::uint64_t kSettledKib = 48 * 1024;
#endif
  std::string keys = "{";
  // The running number makes each key different, so none is dropped as a duplicate. It has six
  // digits until i reaches 900,000 and seven from there on.
  for (int i = 0; i < 1'000'000; ++i) keys += (i ? ",\"" : "\"") + std::string(24, 'k') + std::to_string(100000 + i) + "\":0";
  keys += "}";
  // The bulk travels in an argument called extra, ahead of a small operations list, so the size
  // comes from the message and not from the work asked for.
  const std::string call = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"apply_operations",)"
                           R"("arguments":{"model_id":"m1","extra":)";
  struct Row {
    std::string what;
    std::string line;
  } const rows[] = {
      {"900,000 empty objects", call + array_of("{}", 2'700'000) + R"(,"operations":[{"op":"x"}]}}})"},
      {"a million keys of 30 characters", call + keys + R"(,"operations":[{"op":"x"}]}}})"},
  };
  for (const Row& row : rows) {
    // Passing kSettledKib makes peak_of wait for the memory to fall to that level before it takes
    // the last reading.
    const PeakRun r = peak_of(row.line + "\n", 1, VANTOREL_MCP_PROGRAM, {}, kSettledKib);
    // Accepts a result as well as an error; what counts is that the call is answered under its own
    // id.
    EXPECT_TRUE(r.answer.starts_with(R"({"jsonrpc":"2.0","id":2,)")) << row.what << ": " << r.answer.substr(0, 300);
    std::cout << "[ peak     ] vantorel-mcp, " << row.what << ": " << above(r.peak_kib, r.idle_kib) / 1024
              << " MiB above idle at the peak, " << above(r.after_kib, r.idle_kib) / 1024
              << " MiB after the answer\n";
    EXPECT_LT(above(r.peak_kib, r.idle_kib), kPeakKib) << row.what;
    EXPECT_LT(above(r.after_kib, r.idle_kib), kSettledKib) << row.what;
  }
}

TEST(StdioSession, CallsInFlightOnASilentDesktopHoldNoMoreThanTheBudget) {
  // Twenty calls of 750,000 numbers each (1.5 MB, about 29 MiB once read)
  // to a desktop that never answers: the ones that find room wait for
  // their time-out, the others are answered at once that there is no room;
  // every call is answered under its id and the peak stays near the budget.
  control::testing::StandIn stand_in;
  stand_in.set_responder([](const json::Value&) { return std::nullopt; });
  constexpr int kCalls = 20;
  constexpr std::uint64_t kPeakKib = 640 * 1024;
  const std::string numbers = array_of("0", 1'500'000);
  std::string input;
  // Ids run from 100 to 119, all different, so the answers can be matched to the calls in whatever
  // order they come.
  for (int i = 0; i < kCalls; ++i) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(100 + i) +
             R"(,"method":"tools/call","params":{"name":"stand_in_call","arguments":{"method":"status","params":)" +
             numbers + "}}}\n";
  }
  // The shortened reply wait of 8 seconds lets the calls that found room time out well inside the
  // 60 seconds next_line allows for each answer.
  const PeakRun r = peak_of(input, kCalls, VANTOREL_MCP_TEST_PROGRAM,
                            {"VANTOREL_CONTROL_FILE=" + stand_in.control_file().string(),
                             "VANTOREL_MCP_TEST_REPLY_WAIT_MS=8000"});
  std::set<std::string> ids;
  int busy = 0;
  for (const std::string& a : r.answers) {
    const auto v = json::parse(a);
    // An answer that did not arrive is an empty string, which does not parse, so the test stops
    // here before using it.
    ASSERT_TRUE(v && v->find("id") != nullptr) << a.substr(0, 200);
    ids.insert(json::to_text(*v->find("id")));
    busy += a.find("vantorel-mcp is holding as many messages as it takes at once") != std::string::npos;
  }
  // A set drops repeats, so twenty ids from twenty answers mean each call was answered exactly
  // once.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
  // At about 29 MiB each, some eight calls fit into the 256 MiB of kMessageBytesInFlight, so part
  // of the twenty must be turned away. The exact number depends on timing and is printed, not
  // checked.
  EXPECT_GE(busy, 1);
  std::cout << "[ peak     ] vantorel-mcp, " << kCalls << " calls on a silent desktop: " << busy << " answered busy, "
            << above(r.peak_kib, r.idle_kib) / 1024 << " MiB above idle at the peak\n";
  EXPECT_LT(above(r.peak_kib, r.idle_kib), kPeakKib);
}

// `method` is the one the tool passes on to the desktop, not the JSON-RPC method, which is
// tools/call. It goes into the text unescaped, so it must not hold quotes or backslashes.
std::string call_line(int id, const std::string& method) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"stand_in_call","arguments":{"method":")" + method + "\"}}}\n";
}

TEST(Program, TheTokenNeverReachesStandardErrorOrOutput) {
  control::testing::StandIn stand_in(control::testing::HelloScript::kBadToken);
  stand_in.set_responder([](const json::Value&) { return std::nullopt; });  // every call times out
  const std::string env_file = "VANTOREL_CONTROL_FILE=" + stand_in.control_file().string();
  // A rejected hello (twice), then a good one and a time-out, then a bad
  // control.json that quotes the token in a wrongly typed member.
  ProcessRun rejected = drive(VANTOREL_MCP_TEST_PROGRAM, {}, {env_file, "VANTOREL_MCP_LOG=trace"}, kInit + call_line(1, "status"), 2);
  stand_in.set_hello(control::testing::HelloScript::kAccept);
  ProcessRun timed_out = drive(VANTOREL_MCP_TEST_PROGRAM, {},
                        {env_file, "VANTOREL_MCP_LOG=trace", "VANTOREL_MCP_TEST_REPLY_WAIT_MS=100"},
                        kInit + call_line(1, "status"), 2);
  // The token stands in `pid`, which should not be a string. An error message that quoted the
  // offending value would therefore print it.
  stand_in.write_control_text(R"({"version":1,"endpoint":"e","token":")" + stand_in.token() + R"(","pid":")" +
                              stand_in.token() + "\"}");
  ProcessRun bad_file = drive(VANTOREL_MCP_TEST_PROGRAM, {}, {env_file, "VANTOREL_MCP_LOG=trace"}, kInit + call_line(1, "status"), 2);
  EXPECT_NE(rejected.out.find("Error [unauthorized]: Vantorel rejected the connection: invalid token"), std::string::npos)
      << rejected.out;
  EXPECT_NE(rejected.err.find("hello rejected (Vantorel rejected the connection: invalid token)"), std::string::npos);
  // The text says 20 s although this run waits 100 ms: the test setting shortens the wait and
  // leaves the wording as it is.
  EXPECT_NE(timed_out.out.find("Error [timeout]: Vantorel did not answer `status` within 20 s"), std::string::npos);
  // Shows that detailed logging really was on and a request was sent; without that, finding no
  // token in the log would prove little.
  EXPECT_NE(timed_out.err.find("DEBUG request sent id=1 method=\"status\""), std::string::npos);
  EXPECT_NE(bad_file.out.find("the Vantorel control file is invalid"), std::string::npos) << bad_file.out;
  for (const ProcessRun* r : {&rejected, &timed_out, &bad_file}) {
    EXPECT_EQ(r->err.find(stand_in.token()), std::string::npos) << r->err;
    EXPECT_EQ(r->out.find(stand_in.token()), std::string::npos) << r->out;
    // At trace level standard output still holds JSON-RPC lines only.
    for (const auto& line : r->lines()) EXPECT_TRUE(json::parse(line)) << line;
  }
}

TEST(Program, CancelledCallGetsNoAnswerAndTheNextCallWorks) {
  control::testing::StandIn stand_in;
  // The method slow gets no reply, so its call is still running when the cancellation arrives. Any
  // other method is answered at once under the id of the request.
  stand_in.set_responder([](const json::Value& q) -> std::optional<std::string> {
    if (q.find("method")->as_string() == "slow") return std::nullopt;
    return R"({"id":)" + json::to_text(*q.find("id")) + R"(,"result":"fine"})";
  });
  const std::string input = kInit + call_line(1, "slow") +
                            R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})" + "\n" +
                            call_line(2, "echo");
  // Two answers are awaited, for initialize and for call 2. Closing the input earlier would cancel
  // call 2 as well.
  const ProcessRun r = drive(VANTOREL_MCP_TEST_PROGRAM, {}, {"VANTOREL_CONTROL_FILE=" + stand_in.control_file().string()},
                      input, 2);
  // Exactly two lines: a third would mean the cancelled call had been answered.
  ASSERT_EQ(r.lines().size(), 2u) << r.out;
  EXPECT_EQ(summary(r.lines()[1]), "2 ok");
  // The reply is carried as text inside a JSON string, so its quotes appear escaped in the raw
  // line.
  EXPECT_NE(r.lines()[1].find(R"(\"fine\")"), std::string::npos);
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace vantorel::apps::mcp::server

namespace vantorel::apps::mcp::server {
namespace {

// Searches the raw line instead of a parsed value, since the order in which members are written is
// the very thing checked.
TEST(StdioSession, ToolsListWritesEachRecordInItsDeclaredMemberOrder) {
  const ProcessRun r = drive(VANTOREL_MCP_PROGRAM, {}, {},
                             std::string(kInit) + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" + "\n", 2);
  ASSERT_EQ(r.lines().size(), 2u);
  const std::string line = r.lines().at(1);
  EXPECT_TRUE(line.starts_with(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"analyze_surfaces","description":")"))
      << line.substr(0, 120);
  // Every record: name, description, inputSchema, then the annotations with
  // their title first.
  std::size_t records = 0;
  // Each record opens with its name member, which serves as the mark to step from one to the next;
  // at + 1 moves past the current one. The three searches inside start at that record.
  for (std::size_t at = line.find(R"({"name":")"); at != std::string::npos; at = line.find(R"({"name":")", at + 1)) {
    const std::size_t description = line.find(R"(","description":")", at);
    const std::size_t schema = line.find(R"(","inputSchema":{)", at);
    const std::size_t annotations = line.find(R"(},"annotations":{"title":")", at);
    ASSERT_NE(description, std::string::npos);
    EXPECT_LT(description, schema);
    EXPECT_LT(schema, annotations);
    ++records;
  }
  // The number of tools in the default profile; adding or removing one means changing it here.
  EXPECT_EQ(records, 47u);
  EXPECT_NE(line.find(R"("annotations":{"title":"List open models","readOnlyHint":true,"openWorldHint":false}})"),
            std::string::npos);
}

// Each call has an argument of the wrong shape, and the refusal must say where it is and what was
// expected, under the code for invalid parameters.
TEST(StdioSession, AListOrRecordArgumentThatDoesNotReadIsNamedInTheRefusal) {
  struct Row {
    const char* tool;
    const char* arguments;
    const char* reason;
  };
  // The rows fail in a list that is a plain string, in a record's inner member, named by its path
  // drag.grab, and in a simple member, whose message carries no name.
  const Row rows[] = {
      {"render_views", R"({"hide": "b0"})", "hide: invalid type: string \"b0\", expected a sequence"},
      {"solve_assembly", R"({"model_id": "a1", "drag": {"component": "c1", "grab": [0, 0], "target": [1, 2, 3]}})",
       "drag.grab: invalid length 2, expected an array of length 3"},
      {"get_model_info", R"({"model_id": 7})", "invalid type: integer `7`, expected a string"},
  };
  std::string input = kInit;
  // Row i gets id i + 1, as id 0 belongs to initialize; its answer is looked up at the same index
  // i + 1 below.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 1) + R"(,"method":"tools/call","params":{"name":")" +
             rows[i].tool + R"(","arguments":)" + rows[i].arguments + "}}\n";
  }
  const ProcessRun r = drive(VANTOREL_MCP_PROGRAM, {}, {}, input, std::size(rows) + 1);
  ASSERT_EQ(r.lines().size(), std::size(rows) + 1) << r.out;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].tool);
    const json::Value answer = json::parse(r.lines()[i + 1]).value();
    EXPECT_EQ(summary(r.lines()[i + 1]), std::to_string(i + 1) + " -32602");
    const json::Value* error = answer.find("error");
    ASSERT_NE(error, nullptr);
    // The whole message is compared, so a change to the shared prefix or to any reason shows up
    // here.
    EXPECT_EQ(error->find("message")->as_string(), std::string("failed to deserialize parameters: ") + rows[i].reason);
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::server
