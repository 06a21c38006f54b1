/*
 * Tests the saved report, its page command and the notices reader with real files in a temporary
 * folder. StandInApp takes the place of the window and records what it is asked to open, and a
 * fixed time makes the folder names predictable. Failed saves are provoked by lowering the
 * process's file-size limit, so the writing code meets a genuine system error.
 */
#include "shell/commands/services/support_commands.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>

#include "base/json/json.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands::services {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;

// Owns one temporary folder. The destructor removes it with its contents, also when an ASSERT
// leaves the test early.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "support-commands-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() {
    // The overload with an error code reports failure without throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A file that cannot be opened reads as an empty string, so a comparison with real content fails
// in the ordinary way.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BugReportCommand, TwoReportsInOneSecondGetNumberedFoldersAndTheLinkGoesToTheMailApp) {
  Folder f;
  Shell shell;
  auto app = std::make_shared<commands::testing::StandInApp>();
  shell.app = app;
  shell.app_version = "0.5.2";
  shell.support_email = "help@example.com";
  // This is 2025-03-07 09:05:01 UTC, the source of both the folder stamp and the createdAt text
  // expected below.
  const auto now = std::chrono::system_clock::from_time_t(1741338301);
  account::BugReportInput form;
  // The line break with its space and the tab must each come out as one space, as
  // "Crash%20on%20save" in the mail subject shows.
  form.title = "Crash\n on\tsave";
  auto first = write_bug_report(shell, form, std::nullopt, true, f.path, now);
  // The same time and folder are used on purpose: the stamp is already taken, which forces the
  // "-2" name.
  auto second = write_bug_report(shell, form, std::nullopt, false, f.path, now);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first.value().folder, (f.path / "bug-reports" / "20250307-090501").string());
  EXPECT_EQ(second.value().folder, (f.path / "bug-reports" / "20250307-090501-2").string());
  EXPECT_EQ(read(first.value().report_path), first.value().report_text);
  EXPECT_TRUE(read(first.value().json_path).starts_with("{\n  \"createdAt\": \"2025-03-07T09:05:01Z\",\n"));
  EXPECT_TRUE(first.value().mail_app_opened);
  EXPECT_TRUE(first.value().folder_shown);
  ASSERT_EQ(app->opened.size(), 2u);  // the folder, then the mail link; nothing for the second report
  EXPECT_TRUE(app->opened[1].starts_with("mailto:help@example.com?subject=Vantorel%20bug%3A%20Crash%20on%20save&body="));
  // Mail that was not asked for differs from mail that failed: the flag is false in both cases,
  // but only a failure leaves an error text.
  EXPECT_FALSE(second.value().mail_app_opened);
  EXPECT_EQ(second.value().mail_error, std::nullopt);

  // With links refused the call must still succeed, keep the saved report and carry the app's
  // reason in mail_error.
  app->refuse_links = true;
  auto refused = write_bug_report(shell, form, std::nullopt, true, f.path, now);
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused.value().mail_app_opened);
  EXPECT_EQ(refused.value().mail_error, "cannot open the mail app: no handler for mailto");
  EXPECT_TRUE(fs::exists(refused.value().report_path));

  EXPECT_EQ(write_bug_report(shell, form, std::nullopt, true, std::nullopt, now).error().code, "io");
}

// The file-size limit makes the system refuse the report's bytes as a full
// disk does (EFBIG instead of ENOSPC), for this process only.
class FileSizeLimit {
 public:
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Once the signal
  // is ignored, the write fails with EFBIG instead, so this comes before the limit is lowered.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    // Only the soft limit changes. An unprivileged process cannot raise a lowered hard limit, and
    // the destructor could then not restore it.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undone in reverse order: the old limit is back before SIGXFSZ can end the process again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit before_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(BugReportCommand, AReportThatCannotBeSavedWholeLeavesNoFolder) {
  Folder f;
  Shell shell;
  shell.app = std::make_shared<commands::testing::StandInApp>();
  const auto now = std::chrono::system_clock::from_time_t(1741338301);
  account::BugReportInput form;
  form.title = "Full disk";
  form.what_happened = std::string(3000, '"');  // twice as long in report.json, escaped
  // Saved without a limit to learn the size of both files. Its own subfolder keeps the stamp free
  // under f.path for the runs below.
  auto probe = write_bug_report(shell, form, std::nullopt, false, f.path / "probe", now);
  ASSERT_TRUE(probe.has_value());
  const std::size_t markdown_bytes = read(probe.value().report_path).size();
  // The second limit is markdown_bytes + 10, so this margin guarantees that report.md fits under
  // it and report.json does not.
  ASSERT_GT(read(probe.value().json_path).size(), markdown_bytes + 1000);
  // report.md fails half-way; then report.md fits and report.json fails.
  for (const rlim_t limit : {rlim_t{1000}, static_cast<rlim_t>(markdown_bytes + 10)}) {
    SCOPED_TRACE(limit);
    // Declared outside the block so that the result outlives the limit: the checks, and any
    // failure text they print, run with the old limit restored.
    base::Result<account::BugReportOutcome, account::BugReportFailure> written = base::Err(account::BugReportFailure{});
    {
      FileSizeLimit full(limit);
      written = write_bug_report(shell, form, std::nullopt, true, f.path, now);
    }
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, "io");
    EXPECT_TRUE(written.error().message.starts_with("cannot save the report: cannot write into " +
                                                    (f.path / "bug-reports" / "20250307-090501").string() + ": "))
        << written.error().message;
    // The parent folder stays and only the stamped one is removed, so the next attempt finds the
    // same name free.
    EXPECT_TRUE(fs::is_empty(f.path / "bug-reports"));
  }
  // With room again the report is saved whole under the first name.
  auto saved = write_bug_report(shell, form, std::nullopt, false, f.path, now);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved.value().folder, (f.path / "bug-reports" / "20250307-090501").string());
  EXPECT_EQ(read(saved.value().report_path), saved.value().report_text);
}

// report_bug takes its folder from base::per_user_folder(), so XDG_CONFIG_HOME points into the
// temporary folder for the call; otherwise the test would write among the user's own settings.
TEST(BugReportCommand, ReportBugAnswersFourMembersWithANullMailErrorOnSuccess) {
  Folder f;
  ::setenv("XDG_CONFIG_HOME", f.path.c_str(), 1);
  Shell shell;
  shell.app = std::make_shared<commands::testing::StandInApp>();
  auto answer = std::make_shared<commands::testing::Answer>();
  ASSERT_TRUE(dispatch(shell, commands::testing::make_invocation("report_bug", json::Map{}, answer)));
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(answer->ok) << answer->json;
  const json::Value v = json::parse(answer->json).value();
  EXPECT_TRUE(answer->json.starts_with(R"({"folder":")"));
  EXPECT_NE(answer->json.find(R"(,"mailAppOpened":true,"mailError":null,"reportPath":")"), std::string::npos);
  EXPECT_TRUE(read(v.find("reportPath")->as_string()).starts_with("# Vantorel bug report\n"));
}

TEST(NoticesCommand, TheShippedNoticesAreAnsweredAndAMissingFileIsAnIoErrorWithHint) {
  Folder f;
  auto missing = read_third_party_notices(f.path);
  ASSERT_FALSE(missing.has_value());
  const std::string path = (f.path / "resources" / "THIRD_PARTY_NOTICES.md").string();
  EXPECT_EQ(command_error_text(missing.error()),
            R"({"code":"io","hint":"The license notices are missing from this build; see vantorel.com for the full list.",)"
            R"("message":"cannot read )" + path + R"(: no such file"})");
  fs::create_directories(f.path / "resources");
  // The byte 0xFF occurs nowhere in UTF-8, so this file can be read and is still refused. The
  // unnamed stream closes at the end of the statement, which puts the bytes in the file before it
  // is read; the later one empties the file first.
  std::ofstream(path) << "\xff\xfe";
  EXPECT_FALSE(read_third_party_notices(f.path).has_value());
  std::ofstream(path) << "# Notices\n\n## zlib\n";
  EXPECT_EQ(read_third_party_notices(f.path).value(), "# Notices\n\n## zlib\n");
}

}  // namespace
}  // namespace vantorel::shell::commands::services
