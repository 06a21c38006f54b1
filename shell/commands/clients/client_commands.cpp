/*
 * Answers the page's commands that report, connect and disconnect AI clients. Each command first
 * does the lookups that can refuse it and rejects the call at once if one fails. Otherwise it
 * gives start_command a body that does the work and an answer that writes the result as JSON. The
 * bodies keep no reference to the call.
 */
#include "shell/commands/clients/client_commands.hpp"

#include <chrono>

#include "shell/clients/actions.hpp"
#include "shell/clients/server_path.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/frame/command.hpp"

namespace vantorel::shell::commands::clients {

namespace sc = shell::clients;

namespace {

void reject(CommandCall& call, core::operation::OpError error) {
  call.reply.reject(command_error_text(std::move(error)));
}

}  // namespace

// A server that isn't found is no error here: the status then carries a hint in place of the
// command.
void ai_clients_status(CommandCall& call) {
  auto dirs = sc::ai_client_config_dirs();
  if (!dirs) return reject(call, std::move(dirs).error());
  frame::start_command<sc::AiClientsStatus>(
      call, {.body = [dirs = std::move(*dirs)]() -> frame::Outcome<sc::AiClientsStatus> {
               sc::AiClientsStatus status = sc::ai_clients_status_task(dirs, sc::locate_mcp_server());
               if (!status.mcp_command) status.mcp_hint = sc::missing_server_hint();
               return status;
             },
             .answer = [](sc::AiClientsStatus& status) -> frame::Written {
               return sc::clients_status_json(status);
             }});
}

// The checks run in the order id, server, directories, and the first failure is the one reported:
// an unknown id is named as such even when the server is missing too.
void connect_ai_client(CommandCall& call) {
  const std::string id = call.args.string("id");
  const sc::AiClientSpec* spec = sc::find_ai_client(id);
  if (spec == nullptr) return reject(call, sc::unknown_ai_client_error(id));
  std::optional<std::string> server = sc::locate_mcp_server();
  if (!server) return reject(call, sc::server_not_found_error());
  auto dirs = sc::ai_client_config_dirs();
  if (!dirs) return reject(call, std::move(dirs).error());
  // `spec` is captured as a plain pointer, so the entry it points to must outlive the body.
  frame::start_command<sc::AiClientActionResult>(
      call, {.body =
                 [spec, dirs = std::move(*dirs), server = std::move(*server)] {
                   return sc::connect_ai_client_task(*spec, dirs, server,
                                                     std::chrono::system_clock::now());
                 },
             .answer = [](sc::AiClientActionResult& r) -> frame::Written {
               return sc::action_result_json(r);
             }});
}

// Looks for no server, so a client can be disconnected even when the server can't be found.
void disconnect_ai_client(CommandCall& call) {
  const std::string id = call.args.string("id");
  const sc::AiClientSpec* spec = sc::find_ai_client(id);
  if (spec == nullptr) return reject(call, sc::unknown_ai_client_error(id));
  auto dirs = sc::ai_client_config_dirs();
  if (!dirs) return reject(call, std::move(dirs).error());
  frame::start_command<sc::AiClientActionResult>(
      call, {.body =
                 [spec, dirs = std::move(*dirs)] {
                   return sc::disconnect_ai_client_task(*spec, dirs,
                                                        std::chrono::system_clock::now());
                 },
             .answer = [](sc::AiClientActionResult& r) -> frame::Written {
               return sc::action_result_json(r);
             }});
}

}  // namespace vantorel::shell::commands::clients
