/*
 * Checks the control endpoint against real files, sockets and processes under a temporary home.
 * The tests follow the course of a run: make the token and socket path, write control.json, then
 * judge and clear what a gone run left. Cleanup asks two separate questions, whether the pid still
 * runs and whether the socket still takes a connection, and the tests vary them apart. The last
 * test goes through ControlServer::start.
 */
#include "shell/control/server/endpoint.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ControlToken, IsSixtyFourLowerHexAndFreshEachTime) {
  const auto a = random_hex_token();
  const auto b = random_hex_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(tokens_equal(*a, *a));
  EXPECT_FALSE(tokens_equal(*a, *b));
  EXPECT_FALSE(tokens_equal(*a, a->substr(1)));
}

TEST(ControlSocketPath, NamesTheUserSafelyAndAlwaysFits) {
  struct Case {
    const char* user;
    const char* logname;
    const char* part;
  };
  // The accented name has 8 bytes but 6 code points, so a two-byte letter becomes one underscore,
  // not two. An empty USER still counts as set: the last case gives an empty part and LOGNAME is
  // not consulted.
  const Case cases[] = {
      {"ab c.d", nullptr, "ab_c_d"}, {"jo-an", nullptr, "jo_an"}, {"J\xc3\xa9r\xc3\xb4me", nullptr, "J_r_me"},
      {nullptr, "lg", "lg"},         {nullptr, nullptr, "user"},   {"\xff", nullptr, "user"},
      {"", "lg", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(control_user_part(c.user, c.logname), c.part);

  const std::string nonce(32, 'f');
  ::setenv("USER", std::string(200, 'u').c_str(), 1);
  // The folder takes 23 bytes, "/control-" 9 and the tail 38, together 70. With Linux's 108-byte
  // sun_path and its closing NUL, 37 bytes are left for the 200-letter user.
  const std::string path = control_socket_path("/run/user/1000/vantorel", nonce);
  EXPECT_LE(path.size(), sizeof(sockaddr_un::sun_path) - 1);
  // 38 is the dash, the 32 nonce digits and the 5 bytes of ".sock".
  EXPECT_EQ(path.substr(path.size() - 38), "-" + nonce + ".sock");  // the nonce is never cut
  ::setenv("USER", "", 1);
  EXPECT_EQ(control_socket_path("/s", nonce), "/s/control--" + nonce + ".sock");
}

TEST(ControlFile, IsWrittenNewWithUserOnlyModeOverALeftoverTemporary) {
  testing::TempHome home;
  const fs::path file = home.root() / "control.json";
  write_file(home.root() / "control.json.tmp", "left by a crash");
  write_file(file, "old");
  const std::string text = control_file_text("0.9.0", "/s/c.sock", 42, "ab");
  EXPECT_EQ(text,
            "{\n  \"appVersion\": \"0.9.0\",\n  \"endpoint\": \"/s/c.sock\",\n  \"pid\": 42,\n  \"token\": \"ab\",\n"
            "  \"version\": 1\n}");
  const mode_t old_mask = ::umask(0);  // a loose umask does not loosen the file
  ASSERT_TRUE(write_control_file(file, text));
  ::umask(old_mask);
  EXPECT_EQ(read_file(file), text);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must be
  // exactly 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(home.root() / "control.json.tmp"));

  // A link planted at the temporary name is not followed.
  fs::create_symlink(home.root() / "elsewhere", home.root() / "control.json.tmp");
  EXPECT_TRUE(write_control_file(file, text));
  // Opening through the link would have created this target, so its absence shows that the write
  // did not go there.
  EXPECT_FALSE(fs::exists(home.root() / "elsewhere"));
}

TEST(StaleControlFile, JudgesWhatAnOldFileSays) {
  struct Case {
    std::string text;
    StaleVerdict verdict;
  };
  // 4294967296 is 2^32 and would shrink to 0 in 32 bits; 2147483648 is one past the largest signed
  // 32-bit value. 1.0 is whole but not written as an integer, so the file is left. The last text
  // has a usable pid and fails on its invalid UTF-8 byte.
  const Case cases[] = {
      {R"({"pid":0})", StaleVerdict::kGone},
      {R"({"pid":4294967296})", StaleVerdict::kGone},
      {R"({"pid":2147483648})", StaleVerdict::kGone},  // beyond pid_t
      {R"({"pid":123})", StaleVerdict::kAskProcess},
      {R"({"pid":-1})", StaleVerdict::kLeave},
      {R"({"pid":3.5})", StaleVerdict::kLeave},
      {R"({"pid":1.0})", StaleVerdict::kLeave},
      {R"({"pid":"123"})", StaleVerdict::kLeave},
      {R"({"endpoint":"x"})", StaleVerdict::kLeave},
      {R"([1])", StaleVerdict::kLeave},
      {"not json", StaleVerdict::kLeave},
      {"{\"pid\":1,\"x\":\"\xff\"}", StaleVerdict::kLeave},
  };
  for (const Case& c : cases) EXPECT_EQ(read_stale_control_file(c.text).verdict, c.verdict) << c.text;
}

TEST(StaleControlFile, RemovesAGoneRunsFileAndItsSocketButKeepsALiveOne) {
  testing::TempHome home;
  const fs::path folder = home.root() / "config";
  const fs::path sockets = home.root() / "run";
  const fs::path file = folder / "control.json";

  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the test process. Until waitpid
  // collects it, the child is a zombie that kill(pid, 0) still finds.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // reaped: its pid names no process now
  const std::string sock = control_socket_path(sockets, std::string(32, 'a'));
  // Closing the descriptor below does not unlink the file, so the path stays on disk with nobody
  // listening, as after a crash.
  auto fd = listen_on_socket(sock);
  ASSERT_TRUE(fd);
  ::close(*fd);
  write_file(file, R"({"endpoint":")" + sock + R"(","pid":)" + std::to_string(child) + "}");
  EXPECT_TRUE(remove_stale_control_file(folder, sockets));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(fs::symlink_status(sock)));

  // A live run's file stays, and so does a socket outside the socket folder.
  write_file(file, R"({"pid":)" + std::to_string(::getpid()) + "}");
  EXPECT_FALSE(remove_stale_control_file(folder, sockets));
  EXPECT_TRUE(fs::exists(file));
  write_file(folder / "keep", "");
  // Pid 0 means gone without asking about any process, so control.json goes, while the ordinary
  // file it names as endpoint must survive.
  write_file(file, R"({"pid":0,"endpoint":")" + (folder / "keep").string() + "\"}");
  EXPECT_TRUE(remove_stale_control_file(folder, sockets));
  EXPECT_TRUE(fs::exists(folder / "keep"));
}

TEST(StaleControlFile, KeepsASocketThatIsListenedOnOrNotAControlSocket) {
  testing::TempHome home;
  const fs::path folder = home.root() / "config";
  const fs::path sockets = home.root() / "run";
  const fs::path file = folder / "control.json";
  // A live program's control socket at the path the old file names, and a
  // dead socket of another name (the single-instance socket, say).
  const std::string live = control_socket_path(sockets, std::string(32, 'b'));
  // The descriptor stays open through the loop, so a connection to this path is not refused and
  // the socket file is kept.
  auto listening = listen_on_socket(live);
  ASSERT_TRUE(listening);
  const std::string other = (sockets / "instance.sock").string();
  auto closed = listen_on_socket(other);
  ASSERT_TRUE(closed);
  ::close(*closed);
  for (const std::string& endpoint : {live, other}) {
    write_file(file, R"({"pid":0,"endpoint":")" + endpoint + "\"}");
    EXPECT_TRUE(remove_stale_control_file(folder, sockets)) << endpoint;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(fs::symlink_status(endpoint))) << endpoint;
  }
  ::close(*listening);  // now nobody listens: it goes
  write_file(file, R"({"pid":0,"endpoint":")" + live + "\"}");
  EXPECT_TRUE(remove_stale_control_file(folder, sockets));
  EXPECT_FALSE(fs::exists(fs::symlink_status(live)));
}

TEST(ControlSocket, NeverTakesOverAnExistingPath) {
  testing::TempHome home;
  const std::string path = (home.root() / "c.sock").string();
  auto first = listen_on_socket(path);
  ASSERT_TRUE(first);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  auto second = listen_on_socket(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "create pipe " + path + ": Address already in use");
  EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
  ::close(*first);
}

TEST(ControlServer, IsDisabledByASocketFolderOthersCanEnter) {
  testing::TempHome home;
  fs::create_directories(home.sockets());
  fs::permissions(home.sockets(), fs::perms(0755));
  commands::Shell shell;
  shell.app = std::make_shared<commands::testing::StandInApp>();
  shell.states.manage(std::make_shared<commands::VantorelState>(
      commands::VantorelState{std::make_shared<core::document::ModelStore>(kernel::adapter::make_kernel())}));
  shell.states.manage(std::make_shared<commands::UiBridge>());
  // The shell already holds an app, a model store and a bridge, so the 0755 folder is the
  // condition under test.
  EXPECT_EQ(ControlServer::start(shell), nullptr);
  EXPECT_FALSE(fs::exists(home.per_user() / "control.json"));
}

}  // namespace
}  // namespace vantorel::shell::control
