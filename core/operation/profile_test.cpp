#include "core/operation/profile.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel::core::operation {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(ProfileTest, TimingLineHasThreeDecimals) {
  EXPECT_EQ(timing_line("b1 validity", microseconds(12300)), "  [profile] b1 validity: 0.012s\n");
  EXPECT_EQ(timing_line("b0 tessellate", milliseconds(2500)), "  [profile] b0 tessellate: 2.500s\n");
  EXPECT_EQ(timing_line("x", std::chrono::seconds(0)), "  [profile] x: 0.000s\n");
}

// The child's part: two timed calls, the variable switched between them.
// It runs only in the fresh process that child_profile_output starts, where
// nothing has read the switch yet.
TEST(ProfileChild, TwoTimedCalls) {
  const char* role = std::getenv("VANTOREL_PROFILE_TEST_CHILD");
  if (role == nullptr) GTEST_SKIP() << "runs only as the child of SwitchIsOnUnlessAbsentOrExactlyZeroAndReadOnce";
  const char* value = std::getenv("VANTOREL_PROFILE");
  bool label_built = false;
  const int r = profile_time([&] { label_built = true; return std::string("first"); }, [] { return 7; });
  // The switch was read once: changing the variable now changes nothing.
  setenv("VANTOREL_PROFILE", value != nullptr && std::string(value) == "0" ? "1" : "0", 1);
  profile_time("second", [] {});
  _exit(r == 7 && label_built == profiling_enabled() ? 0 : 1);
}

// Runs the child's part in a new image of this test program whose
// VANTOREL_PROFILE is `value` (unset for none): a fork alone would inherit a
// switch that earlier tests of this process already read. Answers what the
// child wrote to standard error.
std::string child_profile_output(const std::optional<std::string>& value) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    close(fds[0]);
    if (value) {
      setenv("VANTOREL_PROFILE", value->c_str(), 1);
    } else {
      unsetenv("VANTOREL_PROFILE");
    }
    setenv("VANTOREL_PROFILE_TEST_CHILD", "1", 1);
    char filter[] = "--gtest_filter=ProfileChild.TwoTimedCalls";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter, nullptr};
    execv(self, argv);
    _exit(2);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "[child failed]";
  return out;
}

TEST(ProfileTest, SwitchIsOnUnlessAbsentOrExactlyZeroAndReadOnce) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{std::nullopt, false}, {"0", false}, {"1", true}, {"", true}, {"false", true}, {" 0", true}};
  for (const Case& c : cases) {
    const std::string out = child_profile_output(c.value);
    const std::string shown = c.value ? '"' + *c.value + '"' : "unset";
    if (c.on) {
      EXPECT_EQ(out.rfind("  [profile] first: ", 0), 0u) << shown << ": " << out;
      EXPECT_NE(out.find("  [profile] second: "), std::string::npos) << shown;
    } else {
      EXPECT_EQ(out, "") << shown;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::operation
