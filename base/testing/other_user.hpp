#pragma once
// For tests that need a peer of another uid on a local socket. As root a
// forked child drops to kOtherUid. Elsewhere the running test is run again
// in a user namespace where this user is root and subordinate ids give the
// other uid (unshare with its automatic mapping); where the machine gives
// no subordinate ids, the test says so in its output.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace vantorel::base::testing {

inline constexpr uid_t kOtherUid = 65534;

// Drops the calling (forked) process to kOtherUid; false where it cannot.
inline bool become_other_user() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUid) == 0 && ::setuid(kOtherUid) == 0;
}

namespace detail {

// The exit status and the output of a shell command.
inline std::pair<int, std::string> run_shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace detail

// Where the current test runs: `here` when the caller is root and goes on in
// this process. Otherwise the test has been run in a user namespace (its
// result is recorded here) and the caller returns, or `cannot` says why it
// cannot run on this machine and the caller skips with it:
//   const auto where = base::testing::run_where_another_uid_exists();
//   if (!where.here) { if (!where.cannot.empty()) GTEST_SKIP() << where.cannot; return; }
struct OtherUidRun {
  bool here = false;
  std::string cannot;
};

inline OtherUidRun run_where_another_uid_exists() {
  if (::geteuid() == 0) return {true, {}};
  const std::string user_namespace = "unshare --map-root-user --map-auto";
  const std::string other = std::to_string(kOtherUid);
  const auto probe = detail::run_shell(user_namespace + " setpriv --reuid=" + other + " --regid=" + other +
                                       " --clear-groups true");
  if (probe.first != 0) {
    return {false, "cannot run: not root, and a user namespace with a second uid (" + user_namespace +
                       ", which needs subordinate ids in /etc/subuid and /etc/subgid and the Debian package "
                       "uidmap) is not available here: " + probe.second};
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  // The program by its path: inside the namespace /proc/<pid>/exe of this
  // process may not be read.
  std::error_code ec;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const auto inside = detail::run_shell(user_namespace + " '" + program + "' --gtest_filter=" + filter);
  EXPECT_EQ(inside.first, 0) << "the test in a user namespace (" << user_namespace << "):\n" << inside.second;
  std::printf("ran in a user namespace (%s)\n", user_namespace.c_str());
  return {false, {}};
}

}  // namespace vantorel::base::testing
