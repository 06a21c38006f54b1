#pragma once
// report_bug and third_party_notices: drafting a bug report on this
// computer, and the licence notices the build ships.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "shell/account/bug_report_request.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::services {

// The account library's bug-report functions (not the page's account commands).
namespace account = ::vantorel::shell::account;

// The maker's web site, named in the hint of missing notices.
inline constexpr std::string_view kProductSite = "vantorel.com";

// Writes report.md and report.json into a new folder under
// <per-user folder>/bug-reports and, with `open_mail`, shows it and opens
// the mail draft. Errors have code "io".
base::Result<account::BugReportOutcome, account::BugReportFailure> write_bug_report(
    const Shell& shell, const account::BugReportInput& input, const std::optional<account::BugReportModel>& model,
    bool open_mail, std::optional<std::filesystem::path> per_user_folder,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// {"folder","mailAppOpened","mailError","reportPath"} for an empty form.
void report_bug(CommandCall& call);

// The notices text in `resource_folder`, or the command error.
base::Result<std::string, core::operation::OpError> read_third_party_notices(const std::filesystem::path& resource_folder);
void third_party_notices(CommandCall& call);

}  // namespace vantorel::shell::commands::services
