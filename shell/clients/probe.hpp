#pragma once
// The status of one client: installed, registered, up to date, and the
// entry the user could add by hand. Only reads; reports no errors.
#include <optional>
#include <string>

#include "shell/clients/catalogue.hpp"
#include "shell/clients/detection.hpp"

namespace vantorel::shell::clients {

struct AiClientStatus {
  std::string id;
  std::string name;
  bool installed = false;
  std::string method;  // "cli" or "config"
  std::optional<std::string> config_path;
  std::optional<std::string> cli_path;
  bool registered = false;
  bool up_to_date = false;
  std::string preview;
};

inline constexpr const char* kServerPlaceholder = "<path to vantorel-mcp>";

AiClientStatus probe_ai_client(const AiClientSpec& spec, const AiClientDirs& dirs,
                               const std::optional<std::string>& server_path);

// The entry, or for the program the command line, that connecting writes.
std::string entry_preview(const AiClientSpec& spec, const std::optional<std::string>& server_path);

}  // namespace vantorel::shell::clients
