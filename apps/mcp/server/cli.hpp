#pragma once
// The command line of vantorel-mcp: the argument scan, the tool profile and
// the help text. The program either prints (help, version, usage errors)
// and exits, or serves; standard output never mixes the two.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::apps::mcp::server {

enum class ToolProfile { kFull, kCore };

std::string_view profile_name(ToolProfile profile);

// Trimmed (Unicode white space), ASCII lower-cased: "full", "default" and
// the empty text give full, "core" and "local" core; anything else none.
std::optional<ToolProfile> parse_profile(std::string_view text);

// The help text; `default_control_file` is shown in display form, or
// "(unknown on this OS)" when there is none.
std::string help_text(const std::optional<std::filesystem::path>& default_control_file);

// What the command line asks for, before the profile value is checked.
struct CommandLine {
  enum class Action { kServe, kExit } action = Action::kServe;
  int exit_code = 0;
  std::string out;  // standard output
  std::string err;  // standard error
  std::optional<std::string> profile_value;
};

CommandLine scan_arguments(const std::vector<std::string>& args,
                           const std::optional<std::filesystem::path>& default_control_file);

// The profile from the command line's value, else VANTOREL_MCP_PROFILE.
struct ProfileChoice {
  std::optional<ToolProfile> profile;  // none: usage error in `error`
  std::string error;
  std::optional<std::string> warning;  // to log once the logger runs
};
ProfileChoice resolve_profile(const std::optional<std::string>& option_value, const char* environment_value);

}  // namespace vantorel::apps::mcp::server
