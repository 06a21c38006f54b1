#pragma once
// Bug reports are drafted on the user's computer and never sent by the
// program: these pure functions turn what the reporter typed, plus a few
// facts about the running program, into report.md, report.json and the
// body of a mail draft, and build the mailto link for it. They do no input
// or output and never fail: any text of any length yields a result.
//
// Every typed text is cleaned the same way before it reaches a report:
// trimmed of Unicode White_Space, home and user folders replaced by "~",
// trimmed again and cut to a number of characters (scalar values; a byte
// that is not UTF-8 counts as one character, so no cut ever splits one).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::shell::account {

struct BugReportInput {
  std::string title;
  std::string what_happened;
  std::string expected;
  std::vector<std::string> steps_to_reproduce;
  std::optional<std::string> tool_calls;
  bool include_model_info = false;
};

struct BugReportEnvironment {
  std::string app_version;
  std::string os;
  std::string arch;
  std::string kernel;
};

struct BugReportModel {
  std::string name;
  std::string kind;  // part, assembly, drawing or imported
  std::vector<std::string> features;
  std::string id = {};  // the open model's id, so the reader knows which model is meant
  bool window_active = false;  // chosen as the window's active model (else as the only open one)
};

struct BugReportDraft {
  std::string title;  // cleaned; may be empty
  std::string markdown;
  std::string mail_body;
  base::json::Value document;  // report.json
};

// The mail link may be at most this long; longer bodies are shortened.
inline constexpr std::size_t kMaxMailLinkBytes = 1800;
inline constexpr std::string_view kShortenedMarker = "\u2026 [shortened]";
inline constexpr std::string_view kMailNote =
    "\n\nPlease attach the report file (report.md) from the folder that just opened, then press Send.";

// The text cut to `n` characters: over n, its first n - 1 and "…".
std::string truncate_chars(std::string_view text, std::size_t n);
// Runs of White_Space become one space; none at either end.
std::string collapse_whitespace(std::string_view text);
// The text in a Markdown code fence longer than any backtick run inside it.
std::string fenced_block(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ", whole seconds; times before 1970 give 1970.
std::string format_utc_timestamp(std::chrono::system_clock::time_point time);
// The home folder (both separator spellings) and /Users/<name>,
// /home/<name>, X:\Users\<name> replaced by "~".
std::string redact_home_paths(std::string_view text, const std::optional<std::string>& home);

// Percent-encoding of the UTF-8 bytes for a mailto link: letters, digits
// and "-._~" stay; CR, LF and CR LF become "%0D%0A".
std::string mailto_encode(std::string_view text);
// The prefix, the encoded body and the encoded note.
std::string append_encoded_body(std::string_view prefix, std::string_view body, std::string_view note);

BugReportDraft compose_bug_report(const BugReportInput& input, const BugReportEnvironment& environment,
                                  const std::vector<std::string>& recent_errors_oldest_first,
                                  const std::optional<BugReportModel>& model, const std::optional<std::string>& home,
                                  std::chrono::system_clock::time_point created);

// The subject line: "Vantorel bug: <title>", or "Vantorel bug" for a blank one.
std::string mail_subject_line(std::string_view title);
// The mailto link to `address`; a body that would make it longer than
// kMaxMailLinkBytes is cut at a character and marked "… [shortened]".
std::string compose_mail_link(std::string_view address, std::string_view title, std::string_view mail_body);

// The report folder's name for a creation time: "YYYYMMDD-HHMMSS".
std::string report_folder_stamp(std::chrono::system_clock::time_point time);

}  // namespace vantorel::shell::account
