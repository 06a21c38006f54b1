#pragma once
// This run's crash-recovery folder: "recovery/<session>" in the per-user
// folder, the session named "s<ms since 1970>-<pid>".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vantorel::shell::files {

class RecoveryState;

// "s" + milliseconds since 1970 (0 for a clock before it) + "-" + pid.
std::string recovery_session_name(std::int64_t now_ms, long pid);
// The session name of this process at this moment.
std::string current_recovery_session_name();

// Creates <per_user_folder>/recovery/<session> with its parents and hands
// the pair to `state` (when given). The error is the reason recovery is
// off: "no app data dir: …", "invalid session id '…'", "cannot create <folder>: …".
base::Result<void, std::string> prepare_recovery_folder(RecoveryState* state,
                                                         const std::optional<std::filesystem::path>& per_user_folder,
                                                         const std::string& session);

}  // namespace vantorel::shell::files
