/*
 * Names a run's recovery session, creates its folder and passes root and session name to the
 * RecoveryState. The steps in prepare_recovery_folder run from check to creation to handover, and
 * each failure returns early with a text. The state is therefore set only once the folder exists.
 */
#include "shell/files/setup/recovery_folder.hpp"

#include <unistd.h>

#include <chrono>
#include <system_error>

#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::files {

std::string recovery_session_name(std::int64_t now_ms, long pid) {
  // Clamping a negative time keeps a second "-" out of the name: -5 with pid 42 gives "s0-42".
  return "s" + std::to_string(now_ms < 0 ? 0 : now_ms) + "-" + std::to_string(pid);
}

std::string current_recovery_session_name() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return recovery_session_name(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count(),
                               static_cast<long>(::getpid()));
}

base::Result<void, std::string> prepare_recovery_folder(RecoveryState* state,
                                                         const std::optional<std::filesystem::path>& per_user_folder,
                                                         const std::string& session) {
  if (!per_user_folder) {
    return base::Err(std::string("no app data dir: neither XDG_CONFIG_HOME nor HOME names an absolute folder"));
  }
  const std::filesystem::path root = *per_user_folder / "recovery";
  // The parser takes a whole entry id, so "/x" supplies a dummy entry part. Checking before
  // create_directories means a refused name leaves nothing on the disk.
  if (!core::document::parse_entry_id(session + "/x")) return base::Err("invalid session id '" + session + "'");
  const std::filesystem::path folder = root / session;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Catches a path that exists but is no folder when the creation itself reported no error.
  if (!error && !std::filesystem::is_directory(folder, error)) error = std::make_error_code(std::errc::not_a_directory);
  if (error) return base::Err("cannot create " + folder.string() + ": " + error.message());
  // The marks of earlier quits say "kept at quit" only while no run ended
  // without one since.
  core::document::RecoveryStore(root, session).forget_kept_at_quit_after_unclean_end();
  if (state != nullptr) state->set_store(root, session);
  return {};
}

}  // namespace vantorel::shell::files
