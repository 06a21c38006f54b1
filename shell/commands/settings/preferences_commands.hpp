#pragma once
// The page's settings, kept in preferences.json in the per-user folder.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands {

// preferences.json in the per-user folder, or "no app data dir: <reason>".
base::Result<std::filesystem::path, std::string> preferences_path();

namespace bodies {
void get_preferences(CommandCall& call);
void set_preferences(CommandCall& call);
}  // namespace bodies

}  // namespace vantorel::shell::commands
