#pragma once
// What every request of the control server reaches: the shell's states and
// window, the runtime, the limits, the executor and the program's hooks.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "shell/commands/base/shell.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/control/executor/executor.hpp"
#include "shell/control/limits.hpp"
#include "shell/control/results/status_result.hpp"
#include "shell/control/server/clients.hpp"

namespace vantorel::shell::files {
class PathAccess;
}
namespace vantorel::base::json {
class MessageBudget;
}

namespace vantorel::shell::control {

class RoomQueue;
using Answer = base::Result<base::json::Value, ControlError>;

// What a request is answered with: an answer, or a result already written
// as its text in place of the answer's value (then null).
struct Reply {
  template <class A>
    requires std::is_constructible_v<Answer, A&&>
  Reply(A&& answer) : answer(std::forward<A>(answer)) {}  // NOLINT: implicit, as the answer it carries
  explicit Reply(WrittenResult result) : answer(base::json::Value()), written(std::move(result)) {}

  Answer answer;
  std::optional<WrittenResult> written;
};

// Services of other parts of the program, installed when it starts the
// server; an empty one means the service is absent.
struct ControlHooks {
  // The version policy's verdict: editing refused while true.
  std::function<bool()> version_blocked;
  // The recovery store's entries of this run and of earlier ones; none: no
  // recovery store.
  std::function<std::optional<RecoveryListing>()> recovery_entries;
  // prepare_bug_report's answer (may ask the page for the active model).
  std::function<Answer(const base::json::Value& params)> prepare_bug_report;
};

// The core work that requests handed over and that is not done yet (a
// recorded call goes on past its reply). The server's end stops taking more
// and waits for it, so that what a client changed is in the store before
// the program keeps the unsaved work at its exit.
class RunningWork {
 public:
  // False once stopped: the work is not to be started.
  bool begin();
  void end();
  // Stops taking work; true once none is running, false when `patience`
  // ran out first.
  bool stop_and_wait(std::chrono::milliseconds patience);

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  std::size_t running_ = 0;
  bool stopped_ = false;
};

struct ControlContext {
  commands::Shell* shell = nullptr;  // outlives the server
  std::shared_ptr<commands::VantorelState> state;
  std::shared_ptr<commands::UiBridge> bridge;
  std::shared_ptr<files::PathAccess> paths;  // may be null: nothing is granted
  ControlTimings timings;
  ControlExecutor executor;
  ControlHooks hooks;
  std::shared_ptr<ControlClientRegistry> clients;
  // What the requests of every session hold at once (kRequestBytesInFlight),
  // and the sessions that wait for room in it, in arrival order.
  std::shared_ptr<base::json::MessageBudget> requests_in_flight;
  std::shared_ptr<RoomQueue> room_queue;
  // The longest request line (kMaxLineBytes; tests make it small).
  std::size_t max_line_bytes = kMaxLineBytes;
  // The operations this server started, newest last, for operation_status'
  // list (the registry lists only the running ones).
  struct StartedOperations;
  std::shared_ptr<StartedOperations> started;
  std::shared_ptr<RunningWork> running = std::make_shared<RunningWork>();

  core::document::ModelStore& store() const { return *state->store; }
  commands::AppHandle& app() const { return *shell->app; }
  commands::Runtime& runtime() const { return shell->async_runtime(); }
};

// Asks the page through the interface bridge and waits for its answer
// (the bridge's time-out; "ui_unavailable" while the page is not ready).
Answer ask_page(const ControlContext& context, const std::string& method, base::json::Value params);

// One request of an admitted session, on a blocking-pool thread: waits for
// core work, the page or an operation as long as the method's limit says.
// The params are the request's own: a page request takes them on uncopied.
Reply dispatch(const std::shared_ptr<const ControlContext>& context, const std::string& method,
               base::json::Value params, const std::optional<std::string>& client_label);

}  // namespace vantorel::shell::control
