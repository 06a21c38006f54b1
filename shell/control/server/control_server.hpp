#pragma once
// ControlServer: the program's door for AI clients. start() publishes a
// fresh socket and token in control.json and accepts clients of this user;
// stop() closes everything and removes control.json and the socket.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/commands/base/shell.hpp"
#include "shell/control/server/context.hpp"

namespace vantorel::shell::control {

class Session;

// What the running endpoint is; present while the server listens.
struct ControlEndpoint {
  std::filesystem::path control_file;
  std::string endpoint;  // the socket path
  std::string token;     // never logged
};

// The recovery entries of this run and of earlier ones (found without
// deleting anything) from the shell's RecoveryState; none while it is
// absent or recovery is disabled.
std::function<std::optional<RecoveryListing>()> current_recovery_entries(commands::Shell& shell);

struct ControlServerOptions {
  ControlTimings timings;
  ControlExecutor executor;  // empty: control_operation_result_json
  // An empty recovery_entries lists the snapshots of the shell's
  // RecoveryState (current_recovery_entries).
  ControlHooks hooks;
  // What the requests in flight may hold at once, and the part of it kept
  // for short requests (tests make them small).
  std::size_t request_bytes_in_flight = kRequestBytesInFlight;
  std::size_t short_request_reserve = kShortRequestReserve;
  std::size_t max_line_bytes = kMaxLineBytes;
};

class ControlServer : public std::enable_shared_from_this<ControlServer> {
 public:
  // Needs VantorelState and UiBridge in shell.states (PathAccess when
  // present receives the paths clients open and save). Logs "[control]
  // listening on <socket>", or "[control] disabled: <reason>" and answers
  // null; the program runs on either way. Sets shell.control_clients.
  static std::shared_ptr<ControlServer> start(commands::Shell& shell, ControlServerOptions options = {});

  // Stops accepting, closes every session, removes control.json (when it
  // still names this server) and the socket, and clears
  // shell.control_clients. Requests still running finish on their own.
  void stop();
  // Takes no more of the requests' core work and waits up to `patience`
  // for what runs (a recorded call goes on past its reply); true once none
  // is left. Work handed over later is answered as refused at shutdown.
  bool finish_running_work(std::chrono::milliseconds patience);

  const ControlEndpoint& endpoint() const { return endpoint_; }
  std::size_t connected_clients() const { return context_->clients->size(); }
  // What the requests in flight hold of their budget, and how many wait in
  // line for room in it.
  std::size_t bytes_in_flight() const;
  std::size_t requests_waiting_for_room() const;

  struct Acceptor;
  ~ControlServer();

 private:
  ControlServer() = default;
  void accept_next();

  std::shared_ptr<ControlContext> context_;
  ControlEndpoint endpoint_;
  std::unique_ptr<Acceptor> acceptor_;
  std::mutex sessions_lock_;
  std::vector<std::weak_ptr<Session>> sessions_;
  bool stopped_ = false;  // under sessions_lock_
};

// control.json in the per-user folder, or none when there is no per-user folder.
std::optional<std::filesystem::path> control_file_path();

}  // namespace vantorel::shell::control
