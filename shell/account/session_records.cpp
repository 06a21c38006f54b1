/*
 * Reads and checks the account data that comes from outside: token answers, user objects,
 * saved-session text, callback addresses and failed Auth answers. JSON members pass through small
 * helpers that treat a wrong type or blank text as absent, so the callers decide only what is
 * required and what comes next in line. The Mapping specialisations tie AuthUser and StoredSession
 * to their JSON member names and serve both stored_session_text and parse_stored_session. Results
 * are built from the arguments alone, and error texts name the missing item, not the token values.
 */
#include "shell/account/session_records.hpp"

#include "base/json/json.hpp"
#include "shell/files/unicode_text.hpp"

namespace vantorel::base::json {

using vantorel::shell::account::AuthUser;
using vantorel::shell::account::StoredSession;

// These names are part of the saved entry's text, so renaming one changes how entries already
// written are read back.
template <>
struct Mapping<AuthUser> : RecordMapping<AuthUser> {
  static const Record<AuthUser>& record() {
    // Built on the first call and then shared; C++ makes the initialisation of a local static
    // thread-safe.
    static const auto r = Record<AuthUser>("AuthUser")
                              .field("id", &AuthUser::id)
                              .field("email", &AuthUser::email)
                              .field("name", &AuthUser::name)
                              .field("avatarUrl", &AuthUser::avatar_url);
    return r;
  }
};

template <>
struct Mapping<StoredSession> : RecordMapping<StoredSession> {
  static const Record<StoredSession>& record() {
    static const auto r = Record<StoredSession>("StoredSession")
                              .field("v", &StoredSession::v)
                              .field("refreshToken", &StoredSession::refresh_token)
                              .field("user", &StoredSession::user);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

// A string member that is not empty once trimmed of Unicode white space.
std::optional<std::string> usable_text(const json::Value& object, std::string_view name) {
  const json::Value* member = object.find(name);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  // The trimmed text is what callers get: "  ab " gives "ab", and white space alone counts as
  // absent.
  const std::string_view trimmed = files::trim_unicode_white_space(member->as_string());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The order of the names is the order of preference; a blank or non-text member does not end the
// search.
std::optional<std::string> first_usable(const json::Value& object, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (auto text = usable_text(object, name)) return text;
  }
  return std::nullopt;
}

// A non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> whole_seconds(const json::Value& object, std::string_view name) {
  const json::Value* member = object.find(name);
  if (member == nullptr || !member->is_number() || !member->as_number().is_u64()) return std::nullopt;
  return member->as_number().u64();
}

// The callers pass fixed words such as "no expiry", which keeps the content of the answer, tokens
// included, out of the message.
ServiceError bad_response(std::string_view detail) {
  return ServiceError{"bad_response", std::nullopt, "unexpected answer from Supabase Auth: " + std::string(detail),
                      std::nullopt};
}

}  // namespace

std::optional<AuthUser> AuthUser::from_supabase_user(const json::Value& user) {
  if (!user.is_object()) return std::nullopt;
  // The id is the one required member; without it there is no user, whatever else the object
  // holds.
  auto id = usable_text(user, "id");
  if (!id) return std::nullopt;
  // Gives the reference below something to bind to when "user_metadata" is missing or no object,
  // so the lookups need no branch. Being static, it outlives the call.
  static const json::Value kNoMetadata = json::Map{};
  const json::Value* found = user.find("user_metadata");
  const json::Value& metadata = found != nullptr && found->is_object() ? *found : kNoMetadata;
  AuthUser out;
  out.id = std::move(*id);
  out.email = usable_text(user, "email");
  if (!out.email) out.email = usable_text(metadata, "email");
  // The first usable text wins: a blank "full_name" beside "name":"Ann" gives "Ann".
  out.name = first_usable(metadata, {"full_name", "name", "user_name", "preferred_username"});
  out.avatar_url = first_usable(metadata, {"avatar_url", "picture"});
  return out;
}

base::Result<AuthTokens, ServiceError> parse_token_response(const json::Value& answer, std::uint64_t now,
                                                           const std::optional<AuthUser>& previous_user) {
  static const json::Value kNothing = json::Map{};
  // An answer that is no object is treated as an empty one and so ends at "no access_token".
  const json::Value& object = answer.is_object() ? answer : kNothing;
  AuthTokens tokens;
  auto access = usable_text(object, "access_token");
  if (!access) return base::Err(bad_response("no access_token"));
  auto refresh = usable_text(object, "refresh_token");
  if (!refresh) return base::Err(bad_response("no refresh_token"));
  // The absolute time is preferred. Otherwise expires_in is added to now, so now 1000 and 3600
  // seconds give 4600. The bound UINT64_MAX - now keeps that sum from wrapping to a time long
  // past; a larger value counts as no expiry.
  if (auto at = whole_seconds(object, "expires_at")) {
    tokens.expires_at = *at;
  } else if (auto in = whole_seconds(object, "expires_in"); in && *in <= UINT64_MAX - now) {
    tokens.expires_at = now + *in;
  } else {
    return base::Err(bad_response("no expiry"));
  }
  std::optional<AuthUser> user;
  if (const json::Value* member = object.find("user")) user = AuthUser::from_supabase_user(*member);
  // An answer without a usable user keeps the one already known, so a refresh need not repeat it.
  // With neither, the answer is refused.
  if (!user) user = previous_user;
  if (!user) return base::Err(bad_response("no user"));
  tokens.access_token = std::move(*access);
  tokens.refresh_token = std::move(*refresh);
  tokens.user = std::move(*user);
  return tokens;
}

std::string stored_session_text(const StoredSession& session) {
  StoredSession written = session;
  // The version is set on a copy, so the text carries 1 whatever the caller left in v, and the
  // caller's record stays as it was.
  written.v = 1;
  return json::to_text(written);
}

base::Result<StoredSession, std::string> parse_stored_session(std::string_view text) {
  // Checked before parsing, so an oversized entry costs no parse; exactly kMaxStoredSessionBytes
  // is still accepted.
  if (text.size() > kMaxStoredSessionBytes) {
    return base::Err("the saved session is larger than " + std::to_string(kMaxStoredSessionBytes) + " bytes");
  }
  auto read = json::from_text<StoredSession>(text);
  if (!read) return base::Err(read.error().text());
  // An empty string is valid for the record but useless for a session, which is restored without
  // an access token and needs this one to get it.
  if (read.value().refresh_token.empty()) return base::Err(std::string("the saved session has no refresh token"));
  return std::move(read).value();
}

bool is_auth_callback_url(const files::ParsedUrl& url) {
  if (url.scheme != "vantorel" || url.host != "auth") return false;
  std::string_view path = url.path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // After the trailing slashes are gone the match is exact: "/callback" and "/callback//" pass,
  // "/callback/x" and an empty path do not.
  return path == "/callback";
}

ServiceError auth_error_from_response(std::uint16_t status, std::string_view body, bool session_request) {
  std::optional<std::string> detail;
  if (auto parsed = json::parse(body); parsed && parsed.value().is_object()) {
    // The order is the preference when a body carries several of these; blank texts are passed
    // over.
    detail = first_usable(parsed.value(), {"msg", "error_description", "message", "error"});
  }
  const std::string text = detail ? *detail : "HTTP " + std::to_string(status);
  ServiceError error;
  error.status = status;
  // Tested ahead of the ranges because 429 lies inside 400-499 and would otherwise be taken for an
  // ended session or a failed sign-in.
  if (status == 429) {
    error.code = "rate_limited";
    error.message = "too many sign-in attempts: " + text;
    error.hint = "Wait a minute and try again.";
  } else if (status < 400 || status >= 500) {
    // Takes every status outside 400-499, so an unexpected redirect is reported as a server error
    // and does not tell the user that the session has ended.
    error.code = "server";
    error.message = "Supabase Auth error: " + text;
  } else if (session_request) {
    // The same 400 reads differently by request: "session_expired" with a hint when the session
    // was used, "auth" without one for a sign-in.
    error.code = "session_expired";
    error.message = "your session has ended: " + text;
    error.hint = "Sign in again.";
  } else {
    error.code = "auth";
    error.message = "sign-in failed: " + text;
  }
  return error;
}

// Gives the caller its own copy of the configuration, or one fixed "not_configured" error, so
// callers that need sign-in report its absence in the same words.
base::Result<AuthConfig, ServiceError> require_auth_config(const std::optional<AuthConfig>& config) {
  if (config) return *config;
  return base::Err(ServiceError{
      "not_configured", "Set VANTOREL_SUPABASE_URL and VANTOREL_SUPABASE_ANON_KEY (see docs/accounts-setup.md).",
      "Sign-in is not configured in this build of Vantorel.", std::nullopt});
}

}  // namespace vantorel::shell::account
