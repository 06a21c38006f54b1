/*
 * Connects AI clients to the Vantorel server, disconnects them, and reports the state of all of
 * them. Connect and disconnect first detect the client, then go by its config_kind: either an
 * entry in a JSON or TOML file is edited, or the client's own command line program is run. Both
 * paths end in the same result type, where having nothing to do counts as success. The status task
 * probes the clients in parallel, and the writers at the end turn results into JSON.
 */
#include "shell/clients/actions.hpp"

#include <thread>

#include "base/json/writer.hpp"
#include "shell/clients/cli_runner.hpp"
#include "shell/clients/json_config.hpp"
#include "shell/clients/server_path.hpp"
#include "shell/clients/toml_config.hpp"

namespace vantorel::shell::clients {

using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

OpError io_error(std::string message) { return OpError::make(ErrorCode::kIo, std::move(message)); }

// Carries the restart hint, so it is for outcomes that altered the client's configuration. Where
// nothing changed, the results below leave the hint out.
AiClientActionResult changed(const AiClientSpec& spec, std::string message) {
  return {true, std::move(message), std::string(spec.restart_hint)};
}

AiClientActionResult added(const AiClientSpec& spec) {
  return changed(spec, "Vantorel was added to " + std::string(spec.name) + ".");
}

AiClientActionResult already_connected(const AiClientSpec& spec) {
  return {true, std::string(spec.name) + " is already connected to Vantorel.", std::nullopt};
}

AiClientActionResult removed(const AiClientSpec& spec) {
  return changed(spec, "Vantorel was removed from " + std::string(spec.name) + ".");
}

AiClientActionResult not_connected(const AiClientSpec& spec) {
  return {true, std::string(spec.name) + " was not connected to Vantorel.", std::nullopt};
}

OpError no_usable_configuration(const AiClientSpec& spec) {
  return OpError::make(ErrorCode::kInternal,
                       std::string(spec.name) + " has no usable configuration");
}

ActionOutcome connect_cli(const AiClientSpec& spec, const std::filesystem::path& program,
                          const std::string& server_path) {
  // The remove request drops a working registration before the add request
  // runs; what was registered is noted first, so a failed add can put it
  // back.
  const CliRegistration before = probe_cli_registration(program);
  (void)run_ai_client_cli(program, cli_remove_args());
  auto add = run_ai_client_cli(program, cli_add_args(server_path));
  // Two kinds of failure: no result at all, as on a time-out, and a run that ended without
  // success.
  const bool failed = !add || !add->success;
  // Putting back needs the old command, so a registration found without one cannot be restored.
  // The result of this second add is dropped; the caller still gets the first add's error.
  if (failed && before.found && before.command) {
    (void)run_ai_client_cli(program, cli_add_args(*before.command));
  }
  if (!add) return base::Err(io_error(std::move(add).error()));
  if (!add->success)
    return base::Err(io_error("`claude mcp add` failed: " + cli_failure_detail(*add)));
  return added(spec);
}

// Probes only after a failed remove, to tell "nothing was registered", which is a success, from
// "still registered", which is an error. The remove request names the user scope, so an entry in a
// project scope survives it; hence the hint.
ActionOutcome disconnect_cli(const AiClientSpec& spec, const std::filesystem::path& program) {
  auto remove = run_ai_client_cli(program, cli_remove_args());
  if (!remove) return base::Err(io_error(std::move(remove).error()));
  if (remove->success) return removed(spec);
  if (!probe_cli_registration(program).found) return not_connected(spec);
  OpError error = io_error("`claude mcp remove` failed: " + cli_failure_detail(*remove));
  error.hint =
      "Vantorel may be registered in a project scope; run `claude mcp remove vantorel` in that "
      "project.";
  return base::Err(std::move(error));
}

}  // namespace

OpError server_not_found_error() {
  OpError error = OpError::make(ErrorCode::kNotFound, "vantorel-mcp was not found next to the app");
  error.hint = server_build_hint();
  return error;
}

ActionOutcome connect_ai_client_task(const AiClientSpec& spec, const AiClientDirs& dirs,
                                     const std::string& server_path,
                                     std::chrono::system_clock::time_point started) {
  const AiClientDetection d = detect_ai_clients(spec, dirs);
  // Checked before anything is written, so no configuration folder appears for a client that is
  // not there.
  if (!d.installed) {
    const std::string name(spec.name);
    OpError error = OpError::make(ErrorCode::kNotFound, name + " is not installed");
    error.hint = "Install " + name + " and open it once, then try again.";
    return base::Err(std::move(error));
  }
  switch (spec.config_kind) {
    case ConfigKind::kJsonFile:
    case ConfigKind::kTomlFile: {
      if (!d.config_path) return base::Err(no_usable_configuration(spec));
      // The JSON writer needs the spec because the place of the entry differs by client: VS Code
      // keeps it under "servers", Cursor under "mcpServers".
      auto outcome = spec.config_kind == ConfigKind::kJsonFile
                         ? add_json_entry(spec, *d.config_path, server_path, started)
                         : add_toml_entry(*d.config_path, server_path, started);
      if (!outcome) return base::Err(io_error(std::move(outcome).error()));
      // The file already holds this entry, so the user is not asked to restart anything.
      if (std::holds_alternative<Unchanged>(*outcome)) return already_connected(spec);
      return added(spec);
    }
    case ConfigKind::kCli:
      if (!d.cli_path) return base::Err(no_usable_configuration(spec));
      return connect_cli(spec, *d.cli_path, server_path);
  }
  // Reached only by a value outside the enumerators handled above.
  return base::Err(no_usable_configuration(spec));
}

ActionOutcome disconnect_ai_client_task(const AiClientSpec& spec, const AiClientDirs& dirs,
                                        std::chrono::system_clock::time_point started) {
  // Unlike connect, this does not ask whether the client is installed: without a file or program
  // there is nothing to remove, and the answer is an ok "was not connected".
  const AiClientDetection d = detect_ai_clients(spec, dirs);
  switch (spec.config_kind) {
    case ConfigKind::kJsonFile:
    case ConfigKind::kTomlFile: {
      if (!d.config_path) return not_connected(spec);
      auto outcome = spec.config_kind == ConfigKind::kJsonFile
                         ? remove_json_entry(spec, *d.config_path, started)
                         : remove_toml_entry(*d.config_path, started);
      if (!outcome) return base::Err(io_error(std::move(outcome).error()));
      if (std::holds_alternative<NotPresent>(*outcome)) return not_connected(spec);
      return removed(spec);
    }
    case ConfigKind::kCli:
      if (!d.cli_path) return not_connected(spec);
      return disconnect_cli(spec, *d.cli_path);
  }
  return not_connected(spec);
}

AiClientsStatus ai_clients_status_task(const AiClientDirs& dirs,
                                       const std::optional<std::string>& server_path,
                                       const ClientProbe& probe) {
  // Sized before any thread starts and never resized after that. Thread i writes element i alone,
  // so no lock is needed.
  std::vector<std::optional<AiClientStatus>> records(kAiClients.size());
  std::vector<std::thread> threads;
  // With the room reserved, adding a thread cannot move the vector, which leaves the start of the
  // thread as the step that may throw.
  threads.reserve(kAiClients.size());
  try {
    for (std::size_t i = 0; i < kAiClients.size(); ++i) {
      // Holds records and probe by reference, so every started thread must be joined before this
      // function is left, on the error path too.
      threads.emplace_back([&records, &probe, i, dirs, server_path] {
        // A probe that fails unexpectedly only loses its own record.
        try {
          records[i] = probe(kAiClients[i], dirs, server_path);
        } catch (...) {
          // The exception must stop here, since one that leaves a thread's function ends the whole
          // program.
          records[i].reset();
        }
      });
    }
  } catch (...) {
    // A thread the system refused fails the whole task; the probes already
    // started still end first, since they use this frame's records.
    for (std::thread& t : threads) t.join();
    throw;
  }
  AiClientsStatus status;
  status.mcp_command = server_path;
  // Goes by index, not by which probe ends first, so the clients keep the catalogue's order; an
  // empty record is skipped and the later ones move up. The join must come before the read, as it
  // makes the thread's write visible here.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    threads[i].join();
    if (records[i]) status.clients.push_back(std::move(*records[i]));
  }
  return status;
}

namespace {

// Writes a value only, so the key must have been written before. An absent string becomes null and
// the key stays.
void optional_string(base::json::Writer& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

}  // namespace

std::string action_result_json(const AiClientActionResult& result) {
  base::json::Writer w;
  w.begin_object();
  w.key("ok");
  w.boolean(result.ok);
  w.key("message");
  w.string(result.message);
  w.key("restartHint");
  optional_string(w, result.restart_hint);
  w.end_object();
  return std::move(w).text();
}

std::string clients_status_json(const AiClientsStatus& status) {
  base::json::Writer w;
  w.begin_object();
  w.key("mcpCommand");
  optional_string(w, status.mcp_command);
  w.key("clients");
  w.begin_array();
  for (const AiClientStatus& c : status.clients) {
    w.begin_object();
    w.key("id");
    w.string(c.id);
    w.key("name");
    w.string(c.name);
    w.key("installed");
    w.boolean(c.installed);
    w.key("method");
    w.string(c.method);
    w.key("configPath");
    optional_string(w, c.config_path);
    w.key("cliPath");
    optional_string(w, c.cli_path);
    w.key("registered");
    w.boolean(c.registered);
    w.key("upToDate");
    w.boolean(c.up_to_date);
    w.key("preview");
    w.string(c.preview);
    w.end_object();
  }
  w.end_array();
  // Left out when absent, unlike the members above that are written as null.
  if (status.mcp_hint) {
    w.key("mcpHint");
    w.string(*status.mcp_hint);
  }
  w.end_object();
  return std::move(w).text();
}

}  // namespace vantorel::shell::clients
