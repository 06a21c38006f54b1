#pragma once
// The page's AI-client commands: the status of every client, and connecting
// or disconnecting one. Ids and folders are checked on the worker; the file
// and program work runs on the blocking pool.
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::clients {

void ai_clients_status(CommandCall& call);
void connect_ai_client(CommandCall& call);
void disconnect_ai_client(CommandCall& call);

}  // namespace vantorel::shell::commands::clients
