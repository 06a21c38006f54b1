/*
 * Decides from the arguments and one environment value whether to serve and with which tool
 * profile, and composes the help text. scan_arguments keeps a profile value as raw text, and
 * resolve_profile later passes such text to parse_profile, so a bad value does not stop the scan.
 * Nothing here prints, exits or reads the environment: texts, exit codes and warnings go back to
 * the caller to act on.
 */
#include "apps/mcp/server/cli.hpp"

#include "apps/mcp/control/text.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::server {
namespace {

constexpr std::string_view kVersion = "0.5.2";
// The longest name padded to this column, "vantorel-mcp --version", ends at 4 + 22 = 26, which
// leaves three spaces before its description.
constexpr std::size_t kUsageColumn = 29;
constexpr std::size_t kEnvironmentColumn = 31;

// A name that reaches `column` gets no space before its description. "vantorel-mcp --profile core"
// would end at 4 + 27 = 31, past 29, so help_text writes it without this function and puts the
// description on the lines below.
void entry(std::string& out, std::string_view name, std::string_view description, std::size_t column) {
  std::string line = "    " + std::string(name);
  if (line.size() < column) line.append(column - line.size(), ' ');
  out += line;
  out += description;
  out += '\n';
}

}  // namespace

std::string_view profile_name(ToolProfile profile) { return profile == ToolProfile::kCore ? "core" : "full"; }

std::optional<ToolProfile> parse_profile(std::string_view text) {
  std::string lower(control::trim_unicode(text));
  // Changing A to Z alone keeps the result independent of the locale and leaves the bytes of
  // multi-byte UTF-8 characters intact.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty() || lower == "full" || lower == "default") return ToolProfile::kFull;
  if (lower == "core" || lower == "local") return ToolProfile::kCore;
  return std::nullopt;
}

std::string help_text(const std::optional<std::filesystem::path>& default_control_file) {
  std::string out;
  out += "vantorel-mcp " + std::string(kVersion) + "\n";
  out += "MCP server (stdio) that lets any MCP-capable AI client (Claude, Cursor, VS Code, Codex,\n";
  out += "Gemini CLI, LM Studio, ...) control the running Vantorel app.\n";
  out += "\n";
  out += "USAGE:\n";
  entry(out, "vantorel-mcp", "Run the MCP server on stdin/stdout (started by the MCP client)", kUsageColumn);
  out += "    vantorel-mcp --profile core\n";
  out += std::string(kUsageColumn, ' ') + "Small tool set with short descriptions and compact instructions\n";
  out += std::string(kUsageColumn, ' ') + "(about 5k tokens) for small local models; default: full\n";
  entry(out, "vantorel-mcp --version", "Print the version", kUsageColumn);
  entry(out, "vantorel-mcp --help", "Print this help", kUsageColumn);
  out += "\n";
  out += "Connect an AI client (easiest: Vantorel \u2192 AI \u2192 Connect AI assistant), or add this stdio\n";
  out += "server to the client's MCP config by hand:\n";
  out += "    {\"mcpServers\": {\"vantorel\": {\"command\": \"/absolute/path/to/vantorel-mcp\"}}}\n";
  out += "\n";
  out += "ENVIRONMENT:\n";
  entry(out, "VANTOREL_CONTROL_FILE", "Path of the app's control.json", kEnvironmentColumn);
  out += std::string(26, ' ') +
         (default_control_file ? "(default: " + base::lossy_utf8(default_control_file->native()) + ")"
                               : std::string("(unknown on this OS)")) +
         "\n";
  entry(out, "VANTOREL_MCP_AUTOLAUNCH", "1 = on macOS, launch Vantorel if it is not running (default off)",
        kEnvironmentColumn);
  entry(out, "VANTOREL_MCP_PROFILE", "full (default) or core: the same as --profile (the option wins)",
        kEnvironmentColumn);
  entry(out, "VANTOREL_MCP_LOG", "Log filter for stderr, e.g. info, debug (default: info)", kEnvironmentColumn);
  return out;
}

CommandLine scan_arguments(const std::vector<std::string>& args,
                           const std::optional<std::filesystem::path>& default_control_file) {
  CommandLine cl;
  // Returns a copy of `cl`, so the text for standard output or standard error has to be set before
  // the call.
  const auto exit_with = [&](int code) {
    cl.action = CommandLine::Action::kExit;
    cl.exit_code = code;
    return cl;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--version" || a == "-V") {
      cl.out = "vantorel-mcp " + std::string(kVersion) + "\n";
      return exit_with(0);
    }
    if (a == "--help" || a == "-h") {
      cl.out = help_text(default_control_file);
      return exit_with(0);
    }
    if (a == "--profile") {
      // The next argument is taken as the value whatever it looks like: "--profile --help" stores
      // "--help" and shows no help. The error is for a --profile in last place.
      if (i + 1 == args.size()) {
        cl.err = "vantorel-mcp: --profile needs a value (full or core)\n";
        return exit_with(2);
      }
      cl.profile_value = args[++i];
      continue;
    }
    if (a.starts_with("--profile=")) {
      // 10 is the length of "--profile=". With nothing after the sign the value is an empty
      // string, which still counts as given and parses as full.
      cl.profile_value = a.substr(10);
      continue;
    }
    cl.err = "vantorel-mcp: unknown argument `" + a + "`\n\n" + help_text(default_control_file) + "\n";
    return exit_with(2);
  }
  return cl;
}

// A given option settles the matter, even an empty one, and the environment value is then not
// looked at. A bad option leaves `profile` empty; a bad environment value still yields full, with
// a warning.
ProfileChoice resolve_profile(const std::optional<std::string>& option_value, const char* environment_value) {
  ProfileChoice choice;
  if (option_value) {
    choice.profile = parse_profile(*option_value);
    if (!choice.profile) choice.error = "vantorel-mcp: unknown profile `" + *option_value + "` (use full or core)\n";
    return choice;
  }
  choice.profile = ToolProfile::kFull;
  // A value that is not UTF-8 counts as unset and raises no warning, so its bytes never reach the
  // warning text.
  if (environment_value == nullptr || !base::is_valid_utf8(environment_value)) return choice;
  if (auto p = parse_profile(environment_value)) {
    choice.profile = p;
  } else {
    choice.warning = "VANTOREL_MCP_PROFILE=" + std::string(environment_value) + " is not `full` or `core`; using `full`";
  }
  return choice;
}

}  // namespace vantorel::apps::mcp::server
