#pragma once
// The control endpoint on disk: the per-run token and socket path, the
// discovery file control.json, a file left by a run that is gone, and the
// listening socket.
//
// The socket lives in the user's socket folder (0700, owner checked) and is
// itself 0600; control.json is created 0600 without following links and
// renamed into place, so no other user ever reads the token.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::control {

// 32 bytes from getrandom(2) (or /dev/urandom where that is refused) as 64
// lower-case hex digits. No guessable fallback: the error names the source.
base::Result<std::string, std::string> random_hex_token();

// Compares two tokens in time that depends on their length only.
bool tokens_equal(std::string_view a, std::string_view b);

// "<folder>/control-<user>-<nonce>.sock". The user part is USER, else
// LOGNAME, else "user" (also when the value is not UTF-8), every code point
// outside A–Z a–z 0–9 replaced by one "_"; it is cut so that the path fits
// sun_path, never the nonce.
std::string control_socket_path(const std::filesystem::path& folder, std::string_view nonce);
std::string control_user_part(const char* user, const char* logname);

// control.json's text: {appVersion, endpoint, pid, token, version}, indented
// by two spaces, no line break after the closing brace.
std::string control_file_text(std::string_view app_version, std::string_view endpoint, std::uint64_t pid,
                              std::string_view token);

// Writes through "control.json.tmp" (a leftover one removed first), created
// new with mode 0600 and O_NOFOLLOW, synced, then renamed over `path`.
// Errors: "write <tmp>: <error>", "rename <tmp> to <path>: <error>".
base::Result<void, std::string> write_control_file(const std::filesystem::path& path, std::string_view text);

// What a control.json found at start says about its run.
enum class StaleVerdict { kLeave, kGone, kAskProcess };
struct StaleFile {
  StaleVerdict verdict = StaleVerdict::kLeave;
  std::uint64_t pid = 0;  // for kAskProcess
  std::optional<std::string> endpoint;
};
// kLeave: not UTF-8, not JSON, no object, "pid" not a non-negative integer.
// kGone: pid 0 or beyond pid_t (kill() would address process groups).
StaleFile read_stale_control_file(std::string_view bytes);
// kill(pid, 0): ESRCH is gone, anything else (EPERM: another user's) lives.
bool process_is_alive(std::uint64_t pid);

// Removes control.json of a run that is gone, and that run's socket when it
// is a control socket of this user in `socket_folder` (by its name, type
// and owner) that refuses a connection: the file may be older than the
// socket now at that path, which a live program may be listening on. True
// when it removed (or tried to remove) a control.json.
bool remove_stale_control_file(const std::filesystem::path& per_user_folder,
                               const std::filesystem::path& socket_folder);

// A listening AF_UNIX stream socket at `path`, mode 0600. An existing file
// at the path (EADDRINUSE) is never removed: "create pipe <path>: <error>".
base::Result<int, std::string> listen_on_socket(const std::string& path);

}  // namespace vantorel::shell::control
