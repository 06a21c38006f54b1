#pragma once
// The browser sign-in: the attempt with its PKCE verifier and state, the
// authorize address opened in the system browser, and the callback link
// vantorel://auth/callback that the browser hands back, which is checked
// against the attempt and exchanged for tokens.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "shell/account/auth_state.hpp"

namespace vantorel::shell::account {

// A callback later than this after its attempt started is refused: the
// user has long left the browser.
inline constexpr std::chrono::seconds kSignInTimeLimit{600};
// A link longer than this is no callback of ours (a state, a code and a
// provider's error text fit in far less).
inline constexpr std::size_t kMaxDeepLinkBytes = 8192;

// The identity provider the authorize address names.
inline constexpr std::string_view kSignInProvider = "google";

struct AuthCode {
  std::string code;
};
struct ProviderError {
  std::string error;
  std::optional<std::string> description;
};
struct AuthCallback {
  std::optional<std::string> state;
  std::variant<AuthCode, ProviderError> outcome;
};

// The link's parameters (query first, then fragment, form-decoded): the
// first non-empty state; an error or error_code before a code. The error
// is the "bad_callback" one.
base::Result<AuthCallback, ServiceError> read_auth_callback(std::string_view link);

// base64url(SHA-256(verifier)) without padding.
std::string code_challenge(std::string_view verifier);

// <supabase>/auth/v1/authorize?provider=…&redirect_to=…&code_challenge=…
// &code_challenge_method=s256, values form-encoded.
std::string authorize_url(const AuthConfig& config, std::string_view state, std::string_view challenge);

// Starts an attempt (replacing any earlier one) and opens the browser;
// the status without error, or not_configured / browser.
base::Result<AuthStatus, ServiceError> auth_sign_in(AuthState& auth);
// Abandons the attempt in progress; an event only when there was one.
AuthStatus auth_cancel_sign_in(AuthState& auth);

// One callback link, to its end: signed in (log, watcher, event,
// check-in, window to the front) or a failure logged and, unless it was
// ignored as foreign, sent with the event.
void handle_auth_callback(const std::shared_ptr<AuthState>& auth, std::string_view link);

}  // namespace vantorel::shell::account
