#pragma once
// control.json: where the desktop program says how to reach it.
//
// The desktop program writes the file when its control server starts: the
// socket to connect to, the token that proves the client may use it, and
// the process that serves it. The location is settled once at start; the
// file is read afresh at every connection attempt, so a restarted desktop
// program is found again without restarting this server.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "apps/mcp/control/errors.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::control {

inline constexpr std::uint32_t kControlProtocolVersion = 1;

struct ControlFile {
  std::uint32_t version = 0;
  std::optional<std::uint32_t> pid;
  std::optional<std::string> app_version;
  std::string endpoint;
  std::string token;  // secret: goes only into the hello line
};

// The per-user folder's control.json; none when there is no per-user folder.
std::optional<std::filesystem::path> control_file_path();

// The location rule: VANTOREL_CONTROL_FILE when set and not empty (taken
// exactly as set, relative paths relative to the working directory),
// otherwise control_file_path().
std::optional<std::filesystem::path> control_file_location();

// Reads and checks the file; the first failing step decides the error.
base::Result<ControlFile, ControlClientError> load_control_file(const std::optional<std::filesystem::path>& location);

// The same checks on text already read, for the fuzz loop and the tests.
base::Result<ControlFile, ControlClientError> check_control_text(std::string_view text, std::string_view shown_path);

// Whether the process still runs. Pid 0 and pids beyond pid_t would make
// kill() address process groups: they count as gone.
bool process_is_running(std::uint32_t pid);

}  // namespace vantorel::apps::mcp::control
