#pragma once
// The account session as the shell keeps it: the signed-in user, the tokens
// of a sign-in or refresh answer, the saved-session text of the credential
// entry, and the sentences of Supabase Auth's failed answers. No token ever
// appears in a message or a log line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "shell/account/service_error.hpp"
#include "shell/files/service_config.hpp"
#include "shell/files/service_url.hpp"

namespace vantorel::shell::account {

// The saved-session text is a refresh token and a user: far below this.
inline constexpr std::size_t kMaxStoredSessionBytes = 65'536;

struct AuthUser {
  std::string id;
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> avatar_url;

  friend bool operator==(const AuthUser&, const AuthUser&) = default;

  // From the user object of an Auth answer: the trimmed id (a usable text
  // required), email from the object or else its user_metadata, the name
  // and picture from user_metadata's usual keys.
  static std::optional<AuthUser> from_supabase_user(const base::json::Value& user);
};

// A token answer read whole: both tokens, when the access token ends
// (seconds since 1970) and the user.
struct AuthTokens {
  std::string access_token;
  std::string refresh_token;
  AuthUser user;
  std::uint64_t expires_at = 0;
};

// "unexpected answer from Supabase Auth: no access_token | no
// refresh_token | no expiry | no user" (bad_response) before anything is
// taken, so a half-valid answer never replaces a working session.
base::Result<AuthTokens, ServiceError> parse_token_response(const base::json::Value& answer, std::uint64_t now,
                                                           const std::optional<AuthUser>& previous_user);

// The credential entry's text: {"v":1,"refreshToken":…,"user":{"id":…,
// "email":…,"name":…,"avatarUrl":…}} compact, absent user members as null.
struct StoredSession {
  std::uint8_t v = 1;
  std::string refresh_token;
  AuthUser user;

  friend bool operator==(const StoredSession&, const StoredSession&) = default;
};
std::string stored_session_text(const StoredSession& session);
// The entry's text read back; unreadable (the reader's sentence) when it is
// larger than kMaxStoredSessionBytes, no StoredSession, or its refresh token
// is empty.
base::Result<StoredSession, std::string> parse_stored_session(std::string_view text);

// vantorel://auth/callback, with any number of "/" after it; query and
// fragment are not looked at.
bool is_auth_callback_url(const files::ParsedUrl& url);

// A failed Auth answer: the body's msg, error_description, message or error
// (the first usable text), else "HTTP <status>"; the code by status and by
// whether the request used the session.
ServiceError auth_error_from_response(std::uint16_t status, std::string_view body, bool session_request);

// The account service's address and public key, as config.json gives them.
using AuthConfig = files::AuthConfig;
base::Result<AuthConfig, ServiceError> require_auth_config(const std::optional<AuthConfig>& config);

}  // namespace vantorel::shell::account
