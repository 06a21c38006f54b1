/*
 * Runs the browser sign-in from both ends: it starts an attempt and opens the authorize address,
 * and later turns the callback link into a stored session. The two ends meet in AuthState, where
 * the pending attempt keeps the verifier and state between them. Reading a link touches no shared
 * state; run_callback then takes the attempt, exchanges the code and stores the session, and
 * handle_auth_callback turns that outcome into log lines, events and window focus. The attempt is
 * taken before the exchange, so a repeated link finds nothing to exchange.
 */
#include "shell/account/sign_in.hpp"

#include <vector>

#include "base/codec/base64.hpp"
#include "base/codec/sha256.hpp"
#include "base/json/json.hpp"
#include "shell/files/service_url.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

ServiceError bad_callback(std::string_view why) {
  return ServiceError{"bad_callback", std::nullopt, "unexpected sign-in callback: " + std::string(why), std::nullopt};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: "+" is a space, %XX a byte; a "%"
// without two hex digits stays as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, the byte "+". It goes straight to the output and is not
      // decoded again, so it does not become a space.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep c >> 4 within 0 to 15 for values from 0x80 up. ":" is 0x3A and becomes
  // "%3A".
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                       c == '-' || c == '.' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" and "=" before decoding, so an encoded separator stays part of its value. "a=1&&b"
// gives a with "1" and b with an empty value, and drops the empty piece. Pairs are appended in
// link order, which decides what first_value finds.
void add_pairs(std::string_view part, Pairs& pairs) {
  while (!part.empty()) {
    const auto amp = part.find('&');
    const std::string_view item = part.substr(0, amp);
    part = amp == std::string_view::npos ? std::string_view() : part.substr(amp + 1);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    pairs.emplace_back(form_decode(item.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : form_decode(item.substr(eq + 1)));
  }
}

// An empty value counts as absent, so "state=&state=second" gives "second".
std::optional<std::string> first_value(const Pairs& pairs, std::string_view name) {
  for (const auto& [k, v] : pairs) {
    if (k == name && !v.empty()) return v;
  }
  return std::nullopt;
}

// What a callback ended with, to be acted on once.
struct Ignored {
  ServiceError error;
};
// Unlike an ignored link, this outcome is sent with the event and brings the window to the front.
struct Failed {
  ServiceError error;
};
struct SignedIn {};
using CallbackResult = std::variant<SignedIn, Ignored, Failed>;

CallbackResult run_callback(AuthState& auth, std::string_view link) {
  auto callback = read_auth_callback(link);
  if (!callback) return Failed{callback.error()};
  const auto now = auth.host().monotonic();
  bool found_attempt = false;
  // Of several threads bringing the same link, one gets the attempt and the others find none. A
  // wrong or missing state leaves the attempt pending, so a foreign link does not end a sign-in. A
  // failure after a match has used the attempt up.
  auto attempt = auth.take_pending_if(callback.value().state, found_attempt);
  if (!found_attempt) return Ignored{ServiceError{"no_sign_in", std::nullopt, "no sign-in is in progress", std::nullopt}};
  if (!attempt) {
    return Ignored{ServiceError{"state_mismatch", std::nullopt,
                                "the sign-in response does not belong to this sign-in attempt and was ignored",
                                std::nullopt}};
  }
  // The clock was read before the attempt was taken, so a start later than that reading counts as
  // zero elapsed time instead of a negative one. The limit itself still passes: 600 seconds are
  // accepted, 601 are not.
  const auto elapsed = now > attempt->started ? now - attempt->started : std::chrono::steady_clock::duration::zero();
  if (elapsed > kSignInTimeLimit) {
    return Failed{ServiceError{"expired", "Try signing in again.", "the sign-in took too long", std::nullopt}};
  }
  if (const auto* provider = std::get_if<ProviderError>(&callback.value().outcome)) {
    const std::string text = provider->description ? *provider->description : provider->error;
    return Failed{ServiceError{provider->error == "access_denied" ? "cancelled" : "auth", std::nullopt,
                               "sign-in failed: " + text, std::nullopt}};
  }
  const auto& code = std::get<AuthCode>(callback.value().outcome).code;
  auto answer = auth.token_request(
      "pkce", json::Map{{"auth_code", json::Value(code)}, {"code_verifier", json::Value(attempt->code_verifier)}},
      false);
  if (!answer) return Failed{answer.error()};
  // No earlier user is passed, so the answer has to name one itself.
  auto tokens = parse_token_response(answer.value(), auth.host().now(), std::nullopt);
  if (!tokens) return Failed{tokens.error()};
  // Reached only with a complete answer, so a failed exchange stores nothing.
  auth.store_session(std::move(tokens).value());
  return SignedIn{};
}

}  // namespace

base::Result<AuthCallback, ServiceError> read_auth_callback(std::string_view link) {
  if (link.size() > kMaxDeepLinkBytes) return base::Err(bad_callback("not a URL"));
  const auto url = files::parse_url(link);
  if (!url) return base::Err(bad_callback("not a URL"));
  if (!is_auth_callback_url(*url)) return base::Err(bad_callback("not vantorel://auth/callback"));
  // The fragment is cut off first, so a "?" inside it is not taken for the start of the query.
  const auto hash = link.find('#');
  const std::string_view before_fragment = link.substr(0, hash);
  Pairs pairs;
  if (const auto q = before_fragment.find('?'); q != std::string_view::npos) add_pairs(before_fragment.substr(q + 1), pairs);
  if (hash != std::string_view::npos) add_pairs(link.substr(hash + 1), pairs);

  AuthCallback out;
  out.state = first_value(pairs, "state");
  auto error = first_value(pairs, "error");
  if (!error) error = first_value(pairs, "error_code");
  if (error) {
    out.outcome = ProviderError{std::move(*error), first_value(pairs, "error_description")};
  } else if (auto code = first_value(pairs, "code")) {
    out.outcome = AuthCode{std::move(*code)};
  } else {
    return base::Err(bad_callback("no authorization code"));
  }
  return out;
}

std::string code_challenge(std::string_view verifier) {
  const auto digest = base::codec::sha256(verifier);
  return base::codec::base64url_encode_unpadded(digest);
}

// The state travels inside redirect_to and is encoded with it: "?state=" becomes "%3Fstate%3D" and
// is not read as a parameter of the authorize address itself.
std::string authorize_url(const AuthConfig& config, std::string_view state, std::string_view challenge) {
  return config.supabase_url + "/auth/v1/authorize?provider=" + form_encode(kSignInProvider) +
         "&redirect_to=" + form_encode("vantorel://auth/callback?state=" + std::string(state)) +
         "&code_challenge=" + form_encode(challenge) + "&code_challenge_method=s256";
}

base::Result<AuthStatus, ServiceError> auth_sign_in(AuthState& auth) {
  auto config = require_auth_config(auth.config());
  if (!config) return base::Err(config.error());
  PendingSignIn attempt{files::random_url_token(32), files::random_url_token(24), auth.host().monotonic()};
  const std::string url = authorize_url(config.value(), attempt.state, code_challenge(attempt.code_verifier));
  // Set before the browser opens, so that a callback arriving at once finds the attempt. The
  // address is built earlier because the attempt is moved away here.
  auth.set_pending(std::move(attempt));
  if (auto opened = auth.host().browse(url); !opened) {
    // Without a browser no callback will follow, so the attempt is withdrawn. The event is sent
    // only after a successful start, so there is none to take back.
    auth.take_pending();
    return base::Err(
        ServiceError{"browser", std::nullopt, "cannot open the web browser: " + opened.error(), std::nullopt});
  }
  emit_auth_changed(auth);
  return auth.status();
}

AuthStatus auth_cancel_sign_in(AuthState& auth) {
  if (auth.take_pending()) emit_auth_changed(auth);
  return auth.status();
}

void handle_auth_callback(const std::shared_ptr<AuthState>& auth, std::string_view link) {
  if (!auth) return;
  const AccountHost& host = auth->host();
  const CallbackResult result = run_callback(*auth, link);
  if (std::holds_alternative<SignedIn>(result)) {
    // The session is already stored at this point, so the watcher, the event and the hook all come
    // after it.
    host.write_log("[auth] signed in");
    auth->start_session_watcher();
    emit_auth_changed(*auth);
    if (host.signed_in) host.run(host.signed_in);
    host.focus();
  } else if (const auto* ignored = std::get_if<Ignored>(&result)) {
    host.write_log("[auth] ignored a sign-in callback: " + ignored->error.message);
  } else {
    const ServiceError& error = std::get<Failed>(result).error;
    host.write_log("[auth] sign-in failed: " + error.message);
    emit_auth_changed(*auth, error);
    host.focus();
  }
}

}  // namespace vantorel::shell::account
