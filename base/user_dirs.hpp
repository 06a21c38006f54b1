#pragma once
// The per-user folders both programs agree on.
//
// The per-user folder is "${XDG_CONFIG_HOME}/com.vantorel.desktop", or
// "$HOME/.config/com.vantorel.desktop" where XDG_CONFIG_HOME is unset, empty
// or relative; none where neither gives an absolute folder. The socket
// folder holds the program's local sockets: "${XDG_RUNTIME_DIR}/vantorel",
// or "/tmp/vantorel-<uid>" where XDG_RUNTIME_DIR is unset, empty or relative.
// Both are looked up anew on every call.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vantorel::base {

inline constexpr const char* kAppIdentifier = "com.vantorel.desktop";

std::optional<std::filesystem::path> per_user_folder();

// The user's home folder: $HOME when set and not empty, else the account
// database's entry; none when neither names one. Safe on any thread.
std::optional<std::filesystem::path> home_folder();
std::filesystem::path socket_folder();

// Creates the socket folder with mode 0700 when it is missing; an existing one
// must be a directory (not a link) owned by this user with no group or other
// permission bits. The error is a sentence naming the folder.
Result<std::filesystem::path, std::string> ensure_socket_folder();

}  // namespace vantorel::base
