/*
 * Saves bug reports as files on this computer and answers the page with the license notices that
 * ship in the install folder. report_bug passes an empty form to write_bug_report, which composes
 * the draft, claims a new folder, writes both files and only then turns to the file manager and
 * the mail app. Trouble up to that point is an "io" error; trouble after it is recorded in the
 * outcome, and the call still succeeds. The notices take a separate path: the install folder is
 * located, then the text is read under a size limit and checked before it is answered.
 */
#include "shell/commands/services/support_commands.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/json/json.hpp"
#include "base/user_dirs.hpp"
#include "base/utf8.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/app/bodies.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/files/bounded_read.hpp"
#include "shell/files/state_file.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands::services {

namespace fs = std::filesystem;
namespace json = base::json;
using account::BugReportFailure;

namespace {

// The notices of a build list a few hundred packages: far below this.
constexpr std::size_t kMaxNoticesBytes = std::size_t{16} << 20;

std::optional<std::string> home_text() {
  const auto home = base::home_folder();
  return home ? std::optional<std::string>(home->string()) : std::nullopt;
}

// Walks from the registered state to its store and the store's kernel, and gives an empty string
// as soon as one of them is absent, so a report can be written without a kernel.
std::string kernel_name(const Shell& shell) {
  if (!shell.states.has<VantorelState>()) return {};
  const auto state = shell.states.get<VantorelState>();
  return state && state->store && state->store->kernel() ? std::string(state->store->kernel()->name()) : std::string();
}

std::string file_uri(const fs::path& folder) {
  std::string uri = "file://";
  // The byte must be unsigned: std::isalnum is undefined for negative values other than EOF, and c
  // >> 4 has to stay within 0 to 15 to index kHex.
  for (unsigned char c : folder.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

}  // namespace

base::Result<account::BugReportOutcome, BugReportFailure> write_bug_report(
    const Shell& shell, const account::BugReportInput& input, const std::optional<account::BugReportModel>& model,
    bool open_mail, std::optional<fs::path> per_user_folder, std::chrono::system_clock::time_point now) {
  const account::BugReportEnvironment env{shell.app_version, "linux", "x86_64", kernel_name(shell)};
  const account::BugReportDraft draft =
      account::compose_bug_report(input, env, recent_ui_errors(), model, home_text(), now);
  if (!per_user_folder) {
    return base::Err(BugReportFailure{"io", "no app data folder: neither XDG_CONFIG_HOME nor HOME names a folder"});
  }
  const fs::path reports = *per_user_folder / "bug-reports";
  // Taken from the same `now` as the draft, so the folder name and the report agree on the time.
  // Reports made within one second share a stamp.
  const std::string stamp = account::report_folder_stamp(now);
  std::error_code error;
  fs::create_directories(reports, error);
  if (error) return base::Err(BugReportFailure{"io", "cannot save the report: " + error.message()});
  fs::path folder = reports / stamp;
  // create_directory answers false for a name already taken: the next number is tried.
  for (int n = 2; !fs::create_directory(folder, error); ++n) {
    // An error means that the folder cannot be made at all, and without this exit the loop would
    // try numbers forever. A name held by another folder leaves `error` clear, so the names run
    // stamp, stamp-2, stamp-3.
    if (error) return base::Err(BugReportFailure{"io", "cannot save the report: " + error.message()});
    folder = reports / (stamp + "-" + std::to_string(n));
  }
  account::BugReportOutcome outcome;
  outcome.folder = folder.string();
  outcome.report_path = (folder / "report.md").string();
  outcome.json_path = (folder / "report.json").string();
  outcome.report_text = draft.markdown;
  // Read from the composed document and not from the `model` argument, so the flag tells what
  // report.json holds.
  outcome.model_included = draft.document.find("model") != nullptr;
  // Each file is whole or absent, and a report that cannot be saved whole
  // leaves no folder: a half-written one (an empty report.md on a full
  // disk) would only be attached or shown by mistake.
  std::optional<files::StateFileFailure> failed = files::write_state_file(outcome.report_path, draft.markdown);
  // report.json is tried only after report.md is saved, so `failed` keeps the first failure.
  if (!failed) {
    failed = files::write_state_file(outcome.json_path, json::to_text(draft.document, json::WriteOptions{true, nullptr}));
  }
  if (failed) {
    // A separate code, so that the outcome of the removal cannot displace the write failure
    // reported below.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return base::Err(BugReportFailure{"io", "cannot save the report: cannot write into " + folder.string() + ": " +
                                                std::error_code(failed->error, std::generic_category()).message()});
  }
  // Composed even when `open_mail` is false, so every saved report has its link in the outcome.
  outcome.mailto = account::compose_mail_link(shell.support_email, draft.title, draft.mail_body);
  if (open_mail && shell.app) {
    // A folder that cannot be shown leaves folder_shown false and does not keep the mail link from
    // being opened.
    outcome.folder_shown = shell.app->open_uri(file_uri(folder)).has_value();
    // An empty result means success here. This `failed` hides the outer one, which is empty by
    // now.
    if (auto failed = open_mail_link(*shell.app, outcome.mailto)) outcome.mail_error = failed->message;
    else outcome.mail_app_opened = true;
  } else if (open_mail) {
    outcome.mail_error = "cannot open the mail app: no window";
  }
  return outcome;
}

// A mail failure is no rejection: the page still gets the paths, with mailAppOpened false and the
// reason in mailError.
void report_bug(CommandCall& call) {
  auto written = write_bug_report(call.shell, account::BugReportInput{}, std::nullopt, true, base::per_user_folder());
  if (!written) {
    return call.reply.reject(json::to_text(ServiceError{"io", written.error().message, std::nullopt, std::nullopt}.to_json()));
  }
  const account::BugReportOutcome& o = written.value();
  json::Writer w;
  w.begin_object();
  w.key("folder");
  w.string(o.folder);
  w.key("mailAppOpened");
  w.boolean(o.mail_app_opened);
  w.key("mailError");
  if (o.mail_error) w.string(*o.mail_error);
  else w.null();
  w.key("reportPath");
  w.string(o.report_path);
  w.end_object();
  call.reply.resolve(std::move(w).text());
}

base::Result<std::string, core::operation::OpError> read_third_party_notices(const fs::path& resource_folder) {
  const fs::path path = resource_folder / "resources" / "THIRD_PARTY_NOTICES.md";
  const std::optional<std::string> text = shell::files::read_bounded_file(path, kMaxNoticesBytes);
  std::string reason;
  // Missing text alone does not tell an absent file from an unreadable one, so the path is looked
  // at again to choose the wording. An empty `reason` stands for success.
  if (!text) reason = fs::exists(path) ? "the file cannot be read" : "no such file";
  else if (!base::is_valid_utf8(*text)) reason = "the file is not UTF-8 text";
  if (!reason.empty()) {
    return base::Err(core::operation::OpError::with_hint(
        core::operation::OpError::make(core::operation::ErrorCode::kIo, "cannot read " + path.string() + ": " + reason),
        "The license notices are missing from this build; see " + std::string(kProductSite) + " for the full list."));
  }
  return *text;
}

void third_party_notices(CommandCall& call) {
  const std::optional<fs::path> folder = update::running_install_folder();
  if (!folder) {
    return call.reply.reject(command_error_text(core::operation::OpError::make(
        core::operation::ErrorCode::kIo, "cannot locate the license notices: /proc/self/exe cannot be read")));
  }
  auto text = read_third_party_notices(*folder);
  if (!text) return call.reply.reject(command_error_text(std::move(text).error()));
  // Going through json::Value turns the text into one JSON string, with its quotes and line breaks
  // escaped.
  call.reply.resolve(json::to_text(json::Value(text.value())));
}

}  // namespace vantorel::shell::commands::services
