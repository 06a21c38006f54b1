#pragma once
// The work of the three page commands, run on the blocking pool: connect,
// disconnect, and the status of every client.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "shell/clients/catalogue.hpp"
#include "shell/clients/detection.hpp"
#include "shell/clients/probe.hpp"

namespace vantorel::shell::clients {

struct AiClientActionResult {
  bool ok = true;
  std::string message;
  std::optional<std::string> restart_hint;  // written as null when absent
};

struct AiClientsStatus {
  std::optional<std::string> mcp_command;
  // How to make the missing server, where this program can say (a build
  // tree); written only when present.
  std::optional<std::string> mcp_hint;
  std::vector<AiClientStatus> clients;
};

using ActionOutcome = base::Result<AiClientActionResult, core::operation::OpError>;

// not_found "vantorel-mcp was not found next to the app" with the
// developers' hint.
core::operation::OpError server_not_found_error();

ActionOutcome connect_ai_client_task(const AiClientSpec& spec, const AiClientDirs& dirs,
                                     const std::string& server_path,
                                     std::chrono::system_clock::time_point started);
ActionOutcome disconnect_ai_client_task(const AiClientSpec& spec, const AiClientDirs& dirs,
                                        std::chrono::system_clock::time_point started);

using ClientProbe = std::function<AiClientStatus(const AiClientSpec&, const AiClientDirs&,
                                                 const std::optional<std::string>&)>;
// One thread per catalogue client, all started before the first is waited
// for; a probe that throws gives no record.
AiClientsStatus ai_clients_status_task(const AiClientDirs& dirs,
                                       const std::optional<std::string>& server_path,
                                       const ClientProbe& probe = probe_ai_client);

std::string action_result_json(const AiClientActionResult& result);
std::string clients_status_json(const AiClientsStatus& status);

}  // namespace vantorel::shell::clients
