#pragma once
// The account as this process knows it: the sign-in attempt in progress,
// the signed-in session and its access token, and the watcher that keeps
// the token fresh. One AuthState lives for the whole run; every account
// operation works on it from whatever pool thread runs it.
//
// Locks: the state lock guards pending, session and access and is held
// only to read or replace them, never across a request, a sleep or a
// credential-store call. refresh_lock lets one token refresh run at a time
// and is the only lock held across a request. The generation is raised
// just before a session is ended or a new one installed, so a refresh in
// flight can tell that its answer belongs to a session that is gone.
//
// No token, verifier, state or code ever reaches a log line or an event.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "shell/account/account_host.hpp"
#include "shell/account/credential_store.hpp"
#include "shell/account/http_client.hpp"
#include "shell/account/service_error.hpp"
#include "shell/account/session_records.hpp"

namespace vantorel::shell::account {

// An access token is used only while it stays valid this much longer: a
// request sent with it must arrive before it ends.
inline constexpr std::uint64_t kAccessTokenMargin = 60;

inline constexpr std::string_view kAuthChangedEvent = "vantorel://auth-changed";

struct PendingSignIn {
  std::string code_verifier;  // 43 characters of URL-safe base64
  std::string state;          // 32 characters of URL-safe base64
  std::chrono::steady_clock::time_point started;
};

struct AccessToken {
  std::string access_token;
  std::uint64_t expires_at = 0;  // seconds since 1970
};

// The account as the page sees it.
struct AuthStatus {
  bool configured = false;
  bool signed_in = false;
  bool signing_in = false;
  std::optional<AuthUser> user;
  std::optional<ServiceError> error;
};
// {"configured","signedIn","signingIn","user"?,"error"?} compact, in this
// order; the user with all four members (absent ones null).
std::string auth_status_json(const AuthStatus& status);

class WatcherTask;

class AuthState : public std::enable_shared_from_this<AuthState> {
 public:
  AuthState(std::optional<AuthConfig> config, std::shared_ptr<const CredentialStore> store,
            std::shared_ptr<const HttpClient> client, AccountHost host);
  ~AuthState();
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  const std::optional<AuthConfig>& config() const { return config_; }
  const CredentialStore& credential_store() const { return *store_; }
  const HttpClient& client() const { return *client_; }
  const AccountHost& host() const { return host_; }
  std::uint64_t generation() const { return generation_.load(); }

  AuthStatus status(std::optional<ServiceError> error = std::nullopt) const;
  std::optional<StoredSession> session() const;
  std::optional<AccessToken> access() const;

  // The sign-in attempt: replaced by a new one, taken out by a cancel.
  void set_pending(PendingSignIn attempt);
  std::optional<PendingSignIn> take_pending();
  // The callback's one locked step: with an attempt whose state equals
  // `state` (compared in constant time), the attempt is taken out and
  // returned; with another state it stays. `found_attempt` tells the two
  // refusals apart.
  std::optional<PendingSignIn> take_pending_if(const std::optional<std::string>& state, bool& found_attempt);

  // A copy of the access token while it is valid for more than the margin.
  std::optional<std::string> fresh_access_token(std::uint64_t now) const;

  // The session read back at start: no access token, no generation step.
  void restore(StoredSession session);
  // Sign-out and expiry: raises the generation, then clears session and
  // access (a pending attempt stays).
  void end_session();
  // After a sign-in or refresh: saves the text in the credential store (a
  // failure is logged, "[auth] <error>; you will have to sign in again
  // next time"), raises the generation and installs session and access.
  void store_session(AuthTokens tokens);

  // POST <supabase>/auth/v1/token?grant_type=<grant> with the body; the
  // answer as JSON or the error by status and by `refresh`.
  base::Result<base::json::Value, ServiceError> token_request(std::string_view grant_type,
                                                             const base::json::Value& body, bool refresh) const;
  // A valid access token, refreshing first when it is missing or about to
  // end; none when nobody is signed in.
  base::Result<std::optional<std::string>, ServiceError> access_token();
  // The token refresh; "signed_out" when there is no session or it changed
  // while the request was under way.
  base::Result<std::string, ServiceError> refresh();

  // At most one watcher runs: a start stops the previous one first.
  void start_session_watcher();
  void stop_session_watcher();
  // The running (or last ended) watcher, for tests that wait for its end.
  std::shared_ptr<WatcherTask> watcher() const;

 private:
  std::optional<AuthConfig> config_;
  std::shared_ptr<const CredentialStore> store_;
  std::shared_ptr<const HttpClient> client_;
  AccountHost host_;

  mutable std::mutex state_lock_;
  std::optional<PendingSignIn> pending_;
  std::optional<StoredSession> session_;
  std::optional<AccessToken> access_;
  std::atomic<std::uint64_t> generation_{0};

  std::mutex refresh_lock_;

  mutable std::mutex watcher_lock_;
  std::shared_ptr<WatcherTask> watcher_;
};

// A watcher's life: stopped by stop_session_watcher (it ends at its next
// wait) or ended by itself.
class WatcherTask {
 public:
  StopSignal& stop_signal() { return stop_; }
  // Waits until the task's thread has left; false after `limit`.
  bool wait_ended(std::chrono::milliseconds limit);
  bool ended() const;
  void mark_ended();

 private:
  StopSignal stop_;
  mutable std::mutex lock_;
  std::condition_variable cv_;
  bool ended_ = false;
};

// Brings the menu and the page up to date after a change of the account:
// "sign_in" enabled when configured and signed out, "sign_out" when signed
// in, then "vantorel://auth-changed" with the status and `error`. A failed
// send is logged, "[auth] cannot emit vantorel://auth-changed: <error>".
void emit_auth_changed(const AuthState& auth, std::optional<ServiceError> error = std::nullopt);

// The menu items as emit_auth_changed sets them, without an event (start).
void set_account_menu_items(const AuthState& auth);

}  // namespace vantorel::shell::account
