/*
 * Brings a saved session back at start and takes a session down at sign-out, both through the
 * AuthState passed in. Restoring goes from the credential store through parse_stored_session into
 * the state, then announces the change and starts the watcher. Signing out runs the other way:
 * watcher, service, state, store, announcement. Failures of the service or the store are logged
 * there and do not stop the local sign-out.
 */
#include "shell/account/session_lifecycle.hpp"

namespace vantorel::shell::account {
namespace {

// POST <supabase>/auth/v1/logout?scope=local; the service forgetting the
// token is a courtesy: 401, 403 and 404 mean it is gone already.
base::Result<void, ServiceError> server_sign_out(const AuthState& auth, const std::string& token) {
  auto config = require_auth_config(auth.config());
  if (!config) return base::Err(config.error());
  HttpRequest request;
  request.method = "POST";
  request.url = config.value().supabase_url + "/auth/v1/logout?scope=local";
  request.headers = {{"apikey", config.value().anon_key}, {"Authorization", "Bearer " + token}};
  auto answer = auth.client().send(request);
  // No answer at all is an error too; the caller logs it and goes on.
  if (!answer) return base::Err(network_error(answer.error()));
  const std::uint16_t status = answer.value().status;
  if ((status >= 200 && status <= 299) || status == 401 || status == 403 || status == 404) return {};
  return base::Err(auth_error_from_response(status, answer.value().body, false));
}

}  // namespace

base::Result<bool, ServiceError> read_saved_session(AuthState& auth) {
  // Leaves before touching the store, so a build without sign-in does not wait on it.
  if (!auth.config()) return false;
  auto text = auth.credential_store().read();
  if (!text) return base::Err(ServiceError{"keychain", std::nullopt, text.error(), std::nullopt});
  // No entry is the ordinary signed-out start, not an error.
  if (!text.value()) return false;
  auto session = parse_stored_session(*text.value());
  if (!session) {
    // Removing the entry keeps the next start from meeting the same unreadable text; the result of
    // the removal is ignored, and the outcome is "nothing restored".
    auth.host().write_log("[auth] discarding an unreadable saved session");
    (void)auth.credential_store().remove();
    return false;
  }
  auth.restore(std::move(session).value());
  return true;
}

void restore_session(const std::shared_ptr<AuthState>& auth) {
  auto restored = read_saved_session(*auth);
  if (!restored) {
    auth->host().write_log("[auth] " + restored.error().message);
    return;
  }
  if (!restored.value()) return;
  auth->host().write_log("[auth] restored the saved session");
  // Announced before the watcher starts, so the restored session is made known ahead of the
  // watcher's first refresh.
  emit_auth_changed(*auth);
  auth->start_session_watcher();
}

AuthStatus auth_sign_out(AuthState& auth) {
  if (!auth.session()) return auth.status();
  const AccountHost& host = auth.host();
  // Stopped first, so that the watcher does not go on refreshing a session that is being ended.
  auth.stop_session_watcher();
  // Must come before end_session, since the service needs a token of the session that is about to
  // be forgotten.
  auto token = auth.access_token();
  if (!token) {
    // "signed_out" means there is no session left to report to the service, so it is not worth a
    // log line.
    if (token.error().code != "signed_out") {
      host.write_log("[auth] no access token for the server sign-out: " + token.error().message);
    }
  } else if (token.value()) {
    if (auto left = server_sign_out(auth, *token.value()); !left) {
      host.write_log("[auth] server sign-out failed (signing out locally anyway): " + left.error().message);
    }
  }
  // Reached whatever the service answered: being offline must not keep the user signed in here.
  auth.end_session();
  if (auto removed = auth.credential_store().remove(); !removed) host.write_log("[auth] " + removed.error());
  // Covers a watcher started while the calls above were running.
  auth.stop_session_watcher();
  host.write_log("[auth] signed out");
  emit_auth_changed(auth);
  return auth.status();
}

}  // namespace vantorel::shell::account
