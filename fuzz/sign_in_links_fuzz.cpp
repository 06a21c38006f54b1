// Sign-in callback links and health answers under mutated texts.
//
// The first byte chooses the reader; the rest is the text. Checks:
//   * read_auth_callback answers (a callback or the "bad_callback" error
//     with its fixed prefix), never throws, and refuses anything longer
//     than the deep-link bound;
//   * a callback that reads carries a non-empty code, or a non-empty
//     provider error, and a state that is non-empty when present;
//   * a health answer that reads writes out as JSON that reads back to the
//     same status and version.
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/account/service_calls.hpp"
#include "shell/account/sign_in.hpp"

namespace {

namespace account = vantorel::shell::account;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  if (input[0] % 2 == 0) {
    // Most mutations of a bare text are no callback; a fixed head keeps
    // the reader's deeper steps in reach.
    const std::string link = input[0] % 4 == 0 ? "vantorel://auth/callback?" + std::string(text) : std::string(text);
    auto read = account::read_auth_callback(link);
    if (!read) {
      expect(read.error().code == "bad_callback", "a refused link has another code", input);
      expect(read.error().message.starts_with("unexpected sign-in callback: "), "a refusal lost its prefix", input);
      return;
    }
    expect(link.size() <= account::kMaxDeepLinkBytes, "an over-long link was read", input);
    expect(!read.value().state || !read.value().state->empty(), "an empty state was taken", input);
    if (const auto* code = std::get_if<account::AuthCode>(&read.value().outcome)) {
      expect(!code->code.empty(), "an empty code was taken", input);
    } else {
      expect(!std::get<account::ProviderError>(read.value().outcome).error.empty(), "an empty error was taken", input);
    }
    return;
  }
  auto health = account::parse_health(text);
  if (!health) return;
  auto again = account::parse_health(account::health_json(health.value()));
  expect(again.has_value(), "a written health answer does not read", input);
  expect(again.value().status == health.value().status && again.value().version == health.value().version,
         "a written health answer reads back changed", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(sign_in_links) { return vantorel::fuzz::run(argc, argv, "sign_in_links", one); }
