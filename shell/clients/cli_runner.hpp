#pragma once
// Running a client's own command-line program (Claude Code's `claude`).
//
// The program is started with posix_spawn, never through a shell, in a
// process group of its own, with standard input from /dev/null, PATH led by
// the program's folder and $HOME as working folder. Both output streams are
// drained while it runs (at most 1 MiB of each kept); at the time limit the
// whole group is killed, so a grandchild holding a pipe cannot outlive the
// call either.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::clients {

struct CliOutput {
  std::string stdout_text;  // empty when not valid UTF-8
  std::string stderr_text;
  bool success = false;  // exit code 0
};

struct CliRegistration {
  bool found = false;
  std::optional<std::string> command;
};

base::Result<CliOutput, std::string> run_ai_client_cli(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args);
// The same with another time limit (tests of the limit itself use the real
// one).
base::Result<CliOutput, std::string> run_ai_client_cli(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args,
                                                       std::chrono::milliseconds limit);

// Runs "mcp get vantorel"; found only when the program exits with success.
CliRegistration probe_cli_registration(const std::filesystem::path& program);

// The first "Command:" line with text after it, trimmed.
std::optional<std::string> read_cli_command(std::string_view stdout_text);

// The child's PATH: the program's folder, then the application's PATH.
std::string child_path_value(const std::filesystem::path& program,
                             const std::optional<std::string>& app_path);

// Trimmed standard error, else trimmed standard output, cut to 600
// characters.
std::string cli_failure_detail(const CliOutput& output);

std::vector<std::string> cli_add_args(const std::string& server_path);
std::vector<std::string> cli_remove_args();
std::vector<std::string> cli_get_args();

}  // namespace vantorel::shell::clients
