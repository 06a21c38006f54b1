/*
 * Pins the order of the control file checks, their exact error texts and the choice of the file's
 * location. The text cases call check_control_text directly, while the file cases write through
 * StandIn and go through load_control_file. The location test works by changing environment
 * variables of the test process.
 */
#include "apps/mcp/control/control_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "apps/mcp/control/testing/stand_in.hpp"

namespace vantorel::apps::mcp::control {
namespace {

// Some rows break two rules to show which check comes first: the version 2 row also has an empty
// token, and the blank endpoint row does too.
TEST(CheckControlText, StepsRefuseInOrderWithTheirTexts) {
  struct Case {
    const char* text;
    ErrorKind kind;
    std::string detail;
  };
  const std::string p = "/x/control.json";
  const Case cases[] = {
      {"", ErrorKind::kBadControlFile, p + ": invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", ErrorKind::kBadControlFile, p + ": invalid JSON: expected value at line 1 column 1"},
      {R"({"version":"1","endpoint":"e","token":"t"})", ErrorKind::kBadControlFile,
       p + ": invalid JSON: invalid type: string \"1\", expected u32 at line 1 column 14"},
      {R"({"version":1,"version":1,"endpoint":"e","token":"t"})", ErrorKind::kBadControlFile,
       p + ": invalid JSON: duplicate field `version` at line 1 column 22"},
      {R"({"version":1,"pid":-4,"endpoint":"e","token":"t"})", ErrorKind::kBadControlFile,
       p + ": invalid JSON: invalid value: integer `-4`, expected u32 at line 1 column 21"},
      {R"({"version":2,"endpoint":"e","token":""})", ErrorKind::kIncompatibleVersion,
       "control.json has version 2 but this vantorel-mcp understands version 1"},
      {R"({"version":1,"endpoint":"   ","token":""})", ErrorKind::kBadControlFile, p + ": \"endpoint\" is empty"},
      {R"({"version":1,"endpoint":"e","token":""})", ErrorKind::kBadControlFile, p + ": \"token\" is empty"},
  };
  for (const Case& c : cases) {
    auto r = check_control_text(c.text, p);
    // Must stop the test here, because the lines below read the error of a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().detail, c.detail) << c.text;
  }
}

// Pins what is let through: null counts as no pid, and endpoint and token come back with their
// blanks.
TEST(CheckControlText, AcceptsUnknownMembersNullPidAndBlankToken) {
  auto r = check_control_text(R"({"version":1,"pid":null,"extra":[1],"endpoint":" e ","token":"  "})", "p");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().pid, std::nullopt);
  EXPECT_EQ(r.value().endpoint, " e ");
  EXPECT_EQ(r.value().token, "  ");
}

TEST(CheckControlText, NoDescriptionQuotesTheToken) {
  // The pid holds the same 64 letters as a string, so the type error about it is one that would
  // quote the token's value.
  const std::string secret(64, 'b');
  auto r = check_control_text(R"({"version":1,"endpoint":"e","token":")" + secret + R"(","pid":")" + secret + "\"}", "p");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail.find(secret), std::string::npos) << r.error().detail;
}

TEST(LoadControlFile, MissingFileOrFolderMeansNotRunning) {
  EXPECT_EQ(load_control_file(std::nullopt).error().kind, ErrorKind::kAppNotRunning);
  EXPECT_EQ(load_control_file(std::filesystem::path("/nonexistent/dir/control.json")).error().kind,
            ErrorKind::kAppNotRunning);
}

TEST(LoadControlFile, NotUtf8AndUnreadableFilesAreBad) {
  testing::StandIn stand_in;
  // The byte 0xFF never occurs in UTF-8, so the load stops before the JSON is parsed.
  stand_in.write_control_text("{\"version\":1,\"endpoint\":\"\xff\",\"token\":\"t\"}");
  const auto path = stand_in.control_file();
  EXPECT_EQ(load_control_file(path).error().detail,
            "cannot read " + path.string() + ": stream did not contain valid UTF-8");
  // A folder can be opened for reading, but read() on it fails, so this takes the failure branch
  // inside the read loop.
  EXPECT_EQ(load_control_file(stand_in.folder()).error().detail,
            "cannot read " + stand_in.folder().string() + ": Is a directory (os error 21)");
}

TEST(LoadControlFile, GonePidMeansNotRunningAndLivePidPasses) {
  testing::StandIn stand_in;
  // The child ends at once and is then reaped. Before waitpid() its pid would still exist as a
  // zombie, and kill() would find it.
  const pid_t child = ::fork();
  // _exit() leaves without running the exit handlers and flushing the buffers that fork() copied
  // from the test.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  stand_in.write_control_file(static_cast<std::uint32_t>(child));
  EXPECT_EQ(load_control_file(stand_in.control_file()).error().kind, ErrorKind::kAppNotRunning);
  stand_in.write_control_file(static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(load_control_file(stand_in.control_file()));
}

TEST(ProcessIsRunning, PidsThatAddressGroupsCountAsGone) {
  EXPECT_FALSE(process_is_running(0));
  // One more than the largest 32-bit pid_t, 2147483647; a cast would turn it negative.
  EXPECT_FALSE(process_is_running(0x80000000u));
  // A cast would give -1, which kill() takes as every process it may signal.
  EXPECT_FALSE(process_is_running(0xFFFFFFFFu));
  EXPECT_TRUE(process_is_running(1));  // init: EPERM or running, never gone
  EXPECT_TRUE(process_is_running(static_cast<std::uint32_t>(::getpid())));
}

TEST(ControlFileLocation, OverrideIsRawAndEmptyFallsBack) {
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::setenv("VANTOREL_CONTROL_FILE", "  rel/c.json", 1);
  // The leading blanks stay, which shows that the value is not trimmed.
  EXPECT_EQ(control_file_location(), std::filesystem::path("  rel/c.json"));
  ::setenv("VANTOREL_CONTROL_FILE", "", 1);
  EXPECT_EQ(control_file_location(), std::filesystem::path("/cfg/com.vantorel.desktop/control.json"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/u", 1);
  // A relative XDG_CONFIG_HOME is passed over, and the folder is built from HOME and .config
  // instead.
  EXPECT_EQ(control_file_location(), std::filesystem::path("/home/u/.config/com.vantorel.desktop/control.json"));
  ::unsetenv("VANTOREL_CONTROL_FILE");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vantorel::apps::mcp::control
