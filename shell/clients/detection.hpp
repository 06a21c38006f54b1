#pragma once
// The user's folders and where one client keeps its entry on this computer.
//
// Linux folders: the home folder is $HOME (else the password database's
// entry), the configuration folder ${XDG_CONFIG_HOME:-$HOME/.config}. A
// client program is "<cliProgram>" itself, a regular executable file, found
// in the absolute entries of PATH (empty and relative entries are never
// searched, so no program is taken from the current folder), then in
// $HOME/.local/bin, then in $HOME/.npm-global/bin (npm's per-user prefix).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "shell/clients/catalogue.hpp"

namespace vantorel::shell::clients {

struct AiClientDirs {
  std::filesystem::path home_dir;
  std::filesystem::path roaming_dir;
  std::optional<std::filesystem::path> codex_home;  // CODEX_HOME when set and not empty
  std::optional<std::string> path_var;              // PATH when set
};

struct AiClientDetection {
  std::optional<std::filesystem::path> config_path;  // the file need not exist
  std::optional<std::filesystem::path> cli_path;
  bool installed = false;
};

// Read from the environment on every call; io "cannot determine the user's
// home and config folders" when no absolute home folder is known.
base::Result<AiClientDirs, core::operation::OpError> ai_client_config_dirs();

// Never fails: what cannot be queried counts as absent.
AiClientDetection detect_ai_clients(const AiClientSpec& spec, const AiClientDirs& dirs);

// The first folder/candidate that is a regular file (links followed) with
// execute permission.
std::optional<std::filesystem::path> find_cli_program(const std::filesystem::path& folder,
                                                      const std::vector<std::string>& candidates);

// The folders searched for client programs, in search order.
std::vector<std::filesystem::path> cli_search_folders(const AiClientDirs& dirs);

}  // namespace vantorel::shell::clients
