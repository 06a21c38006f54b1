// Bug reports under mutated texts: the assistant's params, the composer
// and the mail link's encoding.
//
// The text is read as JSON params; when they read, the report is composed
// from them; the raw text is also composed as every field and encoded.
// Checks:
//   * nothing throws; the composed texts are valid UTF-8 for UTF-8 input;
//   * the mail link is at most 1800 bytes unless its subject alone is longer;
//   * mailto_encode leaves only unreserved characters and %XX escapes.
#include <cctype>
#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "fuzz/harness.hpp"
#include "shell/account/bug_report.hpp"
#include "shell/account/bug_report_request.hpp"

namespace {

namespace account = vantorel::shell::account;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  account::BugReportInput form;
  if (auto params = json::parse(text)) {
    if (auto request = account::read_bug_report_request(params.value())) form = request.value().input;
  } else {
    form = {text, text, text, {text, text}, text, true};
  }
  const account::BugReportModel model{text, "part", {text}};
  const auto draft = account::compose_bug_report(form, {text, "linux", "x86_64", text}, {text}, model,
                                                 std::string(text), std::chrono::system_clock::from_time_t(0));
  if (vantorel::base::is_valid_utf8(text)) {
    expect(vantorel::base::is_valid_utf8(draft.markdown) && vantorel::base::is_valid_utf8(draft.mail_body),
           "a composed text is not UTF-8", input);
  }
  const std::string link = account::compose_mail_link("help@example.com", draft.title, draft.mail_body);
  const std::string emptied =
      "&body=" + account::mailto_encode(std::string(account::kShortenedMarker) + std::string(account::kMailNote));
  expect(link.size() <= account::kMaxMailLinkBytes || link.ends_with(emptied), "a mail link passes its limit", input);
  for (char c : account::mailto_encode(text)) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' ||
                       c == '%';
    expect(plain, "an encoded link keeps a reserved byte", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(bug_report) { return vantorel::fuzz::run(argc, argv, "bug_report", one); }
