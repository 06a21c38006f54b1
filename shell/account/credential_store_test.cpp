/*
 * Tests the entry's naming directly and its operations in child processes. The parent tests start
 * this same program again through a shell command, with a mode variable and a temporary home, and
 * judge it by its exit status. In the child only the CredentialEntryChild test is selected, and it
 * picks its checks by the mode. An ordinary run has no mode set, so there the child test skips
 * itself.
 */
#include "shell/account/credential_store.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vantorel::shell::account {
namespace {

namespace fs = std::filesystem;

// The live rows need their own session bus and keyring, and the unavailable
// rows a process that never saw a bus: both run as child processes of this
// test program, chosen by this variable.
constexpr const char* kModeVariable = "VANTOREL_CREDENTIAL_TEST_MODE";

// An empty result means the variable is unset, which marks the parent run.
std::string mode() {
  const char* m = std::getenv(kModeVariable);
  return m == nullptr ? "" : m;
}

// Nothing inside the text is escaped, so it must not hold a single quote itself.
std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

// Runs this program's credential rows in `mode` inside `wrapper`, with a
// fresh HOME so that no real keyring is touched.
int run_child(const std::string& child_mode, const std::string& wrapper) {
  // mkdtemp replaces the six X in place, so from then on `pattern` is the name of the new
  // directory.
  std::string pattern = (fs::temp_directory_path() / "svc-keyring-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return -1;
  // The link leads to the running test program, wherever it was built or started from.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + shell_quoted(pattern) +
                          " XDG_DATA_HOME=" + shell_quoted(pattern + "/data") + " XDG_RUNTIME_DIR=" + shell_quoted(pattern) +
                          " " + kModeVariable + "=" + child_mode;
  const std::string inner = shell_quoted(self) + " --gtest_filter='CredentialEntryChild.*'";
  // `env` comes first so that its variables reach the wrapper and everything started by it. A
  // wrapper may also be just one more NAME=value, which `env` takes as a further assignment; the
  // "nobus" run uses that.
  const std::string command = env + " " + wrapper + inner;
  // The value is a wait status, not a bare exit code; 0 still means that the child ran and all its
  // checks passed.
  const int status = std::system(command.c_str());
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return status;
}

TEST(CredentialAccount, NamesTheSupabaseHostInNormalForm) {
  EXPECT_EQ(credential_account(std::nullopt), "supabase-session");
  // Upper case and the trailing slash vanish in the parser's normal form, and so does the port in
  // the next row.
  EXPECT_EQ(credential_account(std::string("https://ABC.Supabase.co/")), "supabase-session:abc.supabase.co");
  EXPECT_EQ(credential_account(std::string("https://abc.supabase.co:443")), "supabase-session:abc.supabase.co");
  EXPECT_EQ(credential_account(std::string("not a url")), "supabase-session");
  // This one does parse as a URL but has no host, so the plain name is used.
  EXPECT_EQ(credential_account(std::string("file:///x")), "supabase-session");
}

TEST(CredentialEntry, WritesReadsAndDeletesOnARealSecretService) {
  // The mode is set in a child, so this keeps a child from starting children of its own.
  if (!mode().empty()) GTEST_SKIP();
  // A private bus is started, and the keyring daemon on it is unlocked with the password from
  // standard input. The program path and its filter follow the quoted script, so they arrive as
  // "$0" and "$@", and `exec` puts the test program in the shell's place so that its exit status
  // comes through.
  const std::string wrapper =
      "dbus-run-session -- sh -c 'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
      "2>&1; exec \"$0\" \"$@\"' ";
  EXPECT_EQ(run_child("live", wrapper), 0);
}

TEST(CredentialEntry, WithoutABusEveryOperationAnswersUnavailable) {
  if (!mode().empty()) GTEST_SKIP();
  // The address names a socket that does not exist, so connecting fails even on a machine with a
  // running bus.
  EXPECT_EQ(run_child("nobus", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus "), 0);
}

TEST(CredentialEntryChild, Run) {
  if (mode() == "live") {
    const CredentialEntry entry("com.vantorel.desktop", "supabase-session:test.example");
    const CredentialEntry other("com.vantorel.desktop", "supabase-session");
    auto fresh = entry.read();
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(fresh.value(), std::nullopt);
    EXPECT_TRUE(entry.remove());  // nothing there: still removed
    // The é takes two bytes in UTF-8, so the round trip also covers text beyond ASCII.
    const std::string text = R"({"v":1,"refreshToken":"r-é","user":{"id":"u"}})";
    auto written = entry.write(text);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(entry.read().value(), text);
    EXPECT_EQ(other.read().value(), std::nullopt);  // another account is another entry
    // A second write under the same attributes must replace the text, not add a second item.
    ASSERT_TRUE(entry.write("second"));
    EXPECT_EQ(entry.read().value(), "second");
    ASSERT_TRUE(entry.remove());
    EXPECT_EQ(entry.read().value(), std::nullopt);
  } else if (mode() == "nobus") {
    const CredentialEntry entry("com.vantorel.desktop", "supabase-session");
    const std::string prefix = "credential store unavailable: ";
    auto read = entry.read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().rfind(prefix, 0), 0u) << read.error();
    auto written = entry.write("secret-text");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().rfind(prefix, 0), 0u) << written.error();
    // The error sentence must not repeat the text that was to be saved.
    EXPECT_EQ(written.error().find("secret-text"), std::string::npos);
    auto removed = entry.remove();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().rfind(prefix, 0), 0u) << removed.error();
  } else {
    GTEST_SKIP();
  }
}

}  // namespace
}  // namespace vantorel::shell::account
