#pragma once
// The saved session brought back at start, and the sign-out. (The watcher
// that keeps a session's token fresh lives with AuthState.)
#include <memory>

#include "base/result.hpp"
#include "shell/account/auth_state.hpp"

namespace vantorel::shell::account {

// Reads the credential entry into the session (no access token): true when
// a session was restored. An unreadable entry is removed ("[auth]
// discarding an unreadable saved session"); a store that cannot be read is
// the "keychain" error. Blocks on the credential store.
base::Result<bool, ServiceError> read_saved_session(AuthState& auth);

// The start-up task: read_saved_session, its outcome logged; a restored
// session is announced and its watcher started (it refreshes at once).
void restore_session(const std::shared_ptr<AuthState>& auth);

// Tells the service the user leaves (its failures only logged), then
// forgets the session here and removes the saved entry. The status after.
AuthStatus auth_sign_out(AuthState& auth);

}  // namespace vantorel::shell::account
