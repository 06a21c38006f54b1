#include "shell/commands/services/support_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "base/json/json.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/error_bodies.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands::services {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "support-commands-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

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
  const auto now = std::chrono::system_clock::from_time_t(1741338301);
  account::BugReportInput form;
  form.title = "Crash\n on\tsave";
  auto first = write_bug_report(shell, form, std::nullopt, true, f.path, now);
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
  EXPECT_FALSE(second.value().mail_app_opened);
  EXPECT_EQ(second.value().mail_error, std::nullopt);

  app->refuse_links = true;
  auto refused = write_bug_report(shell, form, std::nullopt, true, f.path, now);
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused.value().mail_app_opened);
  EXPECT_EQ(refused.value().mail_error, "cannot open the mail app: no handler for mailto");
  EXPECT_TRUE(fs::exists(refused.value().report_path));

  EXPECT_EQ(write_bug_report(shell, form, std::nullopt, true, std::nullopt, now).error().code, "io");
}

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
  std::ofstream(path) << "\xff\xfe";
  EXPECT_FALSE(read_third_party_notices(f.path).has_value());
  std::ofstream(path) << "# Notices\n\n## zlib\n";
  EXPECT_EQ(read_third_party_notices(f.path).value(), "# Notices\n\n## zlib\n");
}

}  // namespace
}  // namespace vantorel::shell::commands::services
