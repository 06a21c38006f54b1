#include "shell/account/auth_state.hpp"

#include <algorithm>
#include <thread>

#include "base/json/json.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

// Equal length and every byte compared before deciding: how many leading
// bytes of a guess were right never shows in the time taken.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

void write_optional(json::Writer& w, std::string_view name, const std::optional<std::string>& value) {
  w.key(name);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

ServiceError signed_out(std::string message) {
  return ServiceError{"signed_out", std::nullopt, std::move(message), std::nullopt};
}

// The watcher's pause after `failures` failed refreshes in a row: 15 s
// doubling, at most 600 s.
std::uint64_t retry_pause(std::uint32_t failures) {
  const std::uint64_t pause = std::uint64_t{15} << std::min<std::uint32_t>(failures, 6);
  return std::min<std::uint64_t>(pause, 600);
}

// How long the watcher waits before refreshing: a fifth of the time left,
// kept between 30 s and 300 s, before the end.
std::uint64_t wait_before_refresh(const std::optional<AccessToken>& access, std::uint64_t now) {
  if (!access) return 0;
  const std::uint64_t remaining = access->expires_at > now ? access->expires_at - now : 0;
  const std::uint64_t margin = std::clamp<std::uint64_t>(remaining / 5, 30, 300);
  return remaining > margin ? remaining - margin : 0;
}

void watch_session(const std::shared_ptr<AuthState>& auth, WatcherTask& task) {
  const AccountHost& host = auth->host();
  StopSignal& stop = task.stop_signal();
  std::uint32_t failures = 0;
  while (!stop.stopped()) {
    const std::uint64_t wait = wait_before_refresh(auth->access(), host.now());
    if (wait > 0 && !host.pause(std::chrono::seconds(wait), stop)) return;
    if (stop.stopped() || !auth->session()) return;
    auto refreshed = auth->refresh();
    if (stop.stopped()) return;
    if (refreshed) {
      failures = 0;
      if (!host.pause(std::chrono::seconds(10), stop)) return;
      continue;
    }
    const ServiceError& error = refreshed.error();
    if (error.code == "signed_out") return;
    if (error.code == "session_expired") {
      host.write_log("[auth] " + error.message);
      auth->end_session();
      (void)auth->credential_store().remove();
      emit_auth_changed(*auth, error);
      return;
    }
    const std::uint64_t pause = retry_pause(failures);
    host.write_log("[auth] token refresh failed (" + error.message + "); retrying in " + std::to_string(pause) +
                   "s");
    if (failures < UINT32_MAX) ++failures;
    if (!host.pause(std::chrono::seconds(pause), stop)) return;
  }
}

}  // namespace

std::string auth_status_json(const AuthStatus& status) {
  json::Writer w;
  w.begin_object();
  w.key("configured");
  w.boolean(status.configured);
  w.key("signedIn");
  w.boolean(status.signed_in);
  w.key("signingIn");
  w.boolean(status.signing_in);
  if (status.user) {
    w.key("user");
    w.begin_object();
    w.key("id");
    w.string(status.user->id);
    write_optional(w, "email", status.user->email);
    write_optional(w, "name", status.user->name);
    write_optional(w, "avatarUrl", status.user->avatar_url);
    w.end_object();
  }
  if (status.error) {
    w.key("error");
    w.begin_object();
    w.key("code");
    w.string(status.error->code);
    w.key("message");
    w.string(status.error->message);
    if (status.error->hint) {
      w.key("hint");
      w.string(*status.error->hint);
    }
    if (status.error->status) {
      w.key("status");
      w.u64(*status.error->status);
    }
    w.end_object();
  }
  w.end_object();
  return std::move(w).text();
}

AuthState::AuthState(std::optional<AuthConfig> config, std::shared_ptr<const CredentialStore> store,
                     std::shared_ptr<const HttpClient> client, AccountHost host)
    : config_(std::move(config)), store_(std::move(store)), client_(std::move(client)), host_(std::move(host)) {}

AuthState::~AuthState() = default;

AuthStatus AuthState::status(std::optional<ServiceError> error) const {
  AuthStatus out;
  {
    std::lock_guard lock(state_lock_);
    out.configured = config_.has_value();
    out.signed_in = session_.has_value();
    out.signing_in = pending_.has_value();
    if (session_) out.user = session_->user;
  }
  out.error = std::move(error);
  return out;
}

std::optional<StoredSession> AuthState::session() const {
  std::lock_guard lock(state_lock_);
  return session_;
}

std::optional<AccessToken> AuthState::access() const {
  std::lock_guard lock(state_lock_);
  return access_;
}

void AuthState::set_pending(PendingSignIn attempt) {
  std::lock_guard lock(state_lock_);
  pending_ = std::move(attempt);
}

std::optional<PendingSignIn> AuthState::take_pending() {
  std::lock_guard lock(state_lock_);
  std::optional<PendingSignIn> out = std::move(pending_);
  pending_.reset();
  return out;
}

std::optional<PendingSignIn> AuthState::take_pending_if(const std::optional<std::string>& state, bool& found_attempt) {
  std::lock_guard lock(state_lock_);
  found_attempt = pending_.has_value();
  if (!pending_ || !state || pending_->state.empty() || !same_secret(*state, pending_->state)) return std::nullopt;
  std::optional<PendingSignIn> out = std::move(pending_);
  pending_.reset();
  return out;
}

std::optional<std::string> AuthState::fresh_access_token(std::uint64_t now) const {
  std::lock_guard lock(state_lock_);
  if (!access_ || now > UINT64_MAX - kAccessTokenMargin || access_->expires_at <= now + kAccessTokenMargin) {
    return std::nullopt;
  }
  return access_->access_token;
}

void AuthState::restore(StoredSession session) {
  std::lock_guard lock(state_lock_);
  session_ = std::move(session);
  access_.reset();
}

void AuthState::end_session() {
  std::lock_guard lock(state_lock_);
  generation_.fetch_add(1);
  session_.reset();
  access_.reset();
}

void AuthState::store_session(AuthTokens tokens) {
  StoredSession session{1, tokens.refresh_token, tokens.user};
  if (auto saved = store_->write(stored_session_text(session)); !saved) {
    host_.write_log("[auth] " + saved.error() + "; you will have to sign in again next time");
  }
  std::lock_guard lock(state_lock_);
  generation_.fetch_add(1);
  session_ = std::move(session);
  access_ = AccessToken{std::move(tokens.access_token), tokens.expires_at};
}

base::Result<json::Value, ServiceError> AuthState::token_request(std::string_view grant_type, const json::Value& body,
                                                                 bool refresh) const {
  auto config = require_auth_config(config_);
  if (!config) return base::Err(config.error());
  HttpRequest request;
  request.method = "POST";
  request.url = config.value().supabase_url + "/auth/v1/token?grant_type=" + std::string(grant_type);
  request.headers = {{"apikey", config.value().anon_key}, {"Content-Type", "application/json"}};
  request.body = json::to_text(body);
  auto answer = client_->send(request);
  if (!answer) return base::Err(network_error(answer.error()));
  const HttpResponse& response = answer.value();
  if (response.status >= 200 && response.status <= 299) {
    auto parsed = json::parse(response.body);
    if (!parsed) {
      return base::Err(ServiceError{"bad_response", std::nullopt,
                                    "unexpected answer from Supabase Auth: " + parsed.error().text(), std::nullopt});
    }
    return std::move(parsed).value();
  }
  return base::Err(auth_error_from_response(response.status, response.body, refresh));
}

base::Result<std::optional<std::string>, ServiceError> AuthState::access_token() {
  {
    std::lock_guard lock(state_lock_);
    if (!session_) return std::optional<std::string>{};
  }
  if (auto fresh = fresh_access_token(host_.now())) return fresh;
  auto refreshed = refresh();
  if (!refreshed) return base::Err(refreshed.error());
  return std::optional<std::string>(std::move(refreshed).value());
}

base::Result<std::string, ServiceError> AuthState::refresh() {
  std::lock_guard refreshing(refresh_lock_);
  if (auto fresh = fresh_access_token(host_.now())) return *fresh;
  const std::uint64_t started_generation = generation_.load();
  std::string refresh_token;
  AuthUser user;
  {
    std::lock_guard lock(state_lock_);
    if (!session_) return base::Err(signed_out("not signed in"));
    refresh_token = session_->refresh_token;
    user = session_->user;
  }
  auto answer = token_request("refresh_token", json::Map{{"refresh_token", json::Value(refresh_token)}}, true);
  if (!answer) return base::Err(answer.error());
  auto tokens = parse_token_response(answer.value(), host_.now(), user);
  if (!tokens) return base::Err(tokens.error());
  const auto changed = [&] { return base::Err(signed_out("the session changed during the refresh")); };
  if (generation_.load() != started_generation) return changed();

  StoredSession session{1, tokens.value().refresh_token, tokens.value().user};
  if (auto saved = store_->write(stored_session_text(session)); !saved) {
    host_.write_log("[auth] " + saved.error() + "; you will have to sign in again next time");
  }
  std::string copy = tokens.value().access_token;
  {
    std::lock_guard lock(state_lock_);
    if (generation_.load() == started_generation) {
      generation_.fetch_add(1);
      session_ = std::move(session);
      access_ = AccessToken{std::move(tokens.value().access_token), tokens.value().expires_at};
      return copy;
    }
  }
  // The session ended while the new text was being saved: the sign-out's
  // removal may have run before the save, so the entry goes again.
  (void)store_->remove();
  return changed();
}

void AuthState::start_session_watcher() {
  stop_session_watcher();
  auto task = std::make_shared<WatcherTask>();
  {
    std::lock_guard lock(watcher_lock_);
    watcher_ = task;
  }
  std::thread([self = shared_from_this(), task] {
    watch_session(self, *task);
    task->mark_ended();
  }).detach();
}

void AuthState::stop_session_watcher() {
  std::shared_ptr<WatcherTask> task;
  {
    std::lock_guard lock(watcher_lock_);
    task = std::move(watcher_);
    watcher_.reset();
  }
  if (task) task->stop_signal().stop();
}

std::shared_ptr<WatcherTask> AuthState::watcher() const {
  std::lock_guard lock(watcher_lock_);
  return watcher_;
}

bool WatcherTask::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  return cv_.wait_for(lock, limit, [&] { return ended_; });
}

bool WatcherTask::ended() const {
  std::lock_guard lock(lock_);
  return ended_;
}

void WatcherTask::mark_ended() {
  {
    std::lock_guard lock(lock_);
    ended_ = true;
  }
  cv_.notify_all();
}

void set_account_menu_items(const AuthState& auth) {
  const AuthStatus status = auth.status();
  auth.host().set_menu("sign_in", status.configured && !status.signed_in);
  auth.host().set_menu("sign_out", status.signed_in);
}

void emit_auth_changed(const AuthState& auth, std::optional<ServiceError> error) {
  const AuthStatus status = auth.status(std::move(error));
  auth.host().set_menu("sign_in", status.configured && !status.signed_in);
  auth.host().set_menu("sign_out", status.signed_in);
  if (auto sent = auth.host().send(kAuthChangedEvent, auth_status_json(status)); !sent) {
    auth.host().write_log("[auth] cannot emit " + std::string(kAuthChangedEvent) + ": " + sent.error());
  }
}

}  // namespace vantorel::shell::account
