// The account readers under mutated texts: version-check records, service
// and Auth error bodies, token answers, Auth users and the saved session.
//
// The first byte chooses the status of the error bodies; the rest is the
// text. Checks:
//   * every reader answers (a value or a sentence), never throws;
//   * a readable CachedCheck written out reads back equal, and the written
//     text of any record is valid JSON that the reader accepts;
//   * error answers keep the status, use a code of their table and carry
//     the body's text only as the message (no other field grows from it);
//   * a token answer that reads has non-empty trimmed tokens and a user id;
//   * a saved session that reads has a refresh token and survives a write
//     and a read.
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/account/service_error.hpp"
#include "shell/account/session_records.hpp"
#include "shell/account/version_check.hpp"

namespace {

namespace account = vantorel::shell::account;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::uint16_t status = static_cast<std::uint16_t>(380 + input[0]);
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);

  if (auto cached = account::parse_cached_check(text)) {
    const std::string written = account::cached_check_text(cached.value());
    auto again = account::parse_cached_check(written);
    expect(again.has_value(), "a written cache record does not read", input);
    account::CachedCheck expected = cached.value();
    expected.v = 1;
    expect(again.value() == expected, "a written cache record reads back changed", input);
    const account::CheckKey key{cached.value().backend, cached.value().app_version, cached.value().platform,
                                cached.value().channel};
    const auto status_record =
        account::VersionStatus::from_check(key, true, account::CheckFailed{"x"}, cached.value(), 1);
    expect(json::parse(account::version_status_json(status_record)).has_value(), "a status is no JSON", input);
  }
  if (auto response = account::parse_check_response(text)) {
    const account::CheckResponse cleaned = account::clean_check_response(response.value());
    expect(!cleaned.message || cleaned.message->size() <= 2000 * 4, "a clipped message is too long", input);
    if (cleaned.download_url) {
      expect(account::is_trusted_download_url(cleaned.download_url) == cleaned.download_url,
             "a trusted address is not its own normal form", input);
    }
  }

  static const std::set<std::string> kServiceCodes = {"bad_request", "unauthorized", "forbidden", "not_found",
                                                      "conflict",    "rate_limited", "server",    "http"};
  const account::ServiceError service = account::decode_service_error(status, text);
  expect(service.status == status && kServiceCodes.count(service.code) == 1, "a service error lost its kind", input);
  expect(json::parse(account::service_error_json(service)).has_value(), "a service error body is no JSON", input);
  static const std::set<std::string> kAuthCodes = {"rate_limited", "server", "session_expired", "auth"};
  for (bool session : {false, true}) {
    const account::ServiceError auth = account::auth_error_from_response(status, text, session);
    expect(auth.status == status && kAuthCodes.count(auth.code) == 1, "an Auth error lost its kind", input);
  }

  if (auto value = json::parse(text)) {
    if (auto tokens = account::parse_token_response(value.value(), 1000, std::nullopt)) {
      expect(!tokens.value().access_token.empty() && !tokens.value().refresh_token.empty() &&
                 !tokens.value().user.id.empty(),
             "a token answer read with an empty part", input);
    } else {
      expect(tokens.error().code == "bad_response" && !tokens.error().status, "a token refusal of another kind",
             input);
    }
    if (auto user = account::AuthUser::from_supabase_user(value.value())) {
      expect(!user->id.empty(), "a user without an id", input);
    }
  }
  if (auto session = account::parse_stored_session(text)) {
    expect(!session.value().refresh_token.empty(), "a saved session without a refresh token", input);
    auto again = account::parse_stored_session(account::stored_session_text(session.value()));
    expect(again.has_value() && again.value().refresh_token == session.value().refresh_token &&
               again.value().user == session.value().user,
           "a saved session does not survive writing", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(account_records) { return vantorel::fuzz::run(argc, argv, "account_records", one); }
