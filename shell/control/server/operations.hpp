#pragma once
// Recorded calls and the blocking bodies, for the dispatcher of this folder:
// starting a record (busy, repeat, new), running a body on the blocking pool
// so that it finishes its record and emits its event even when nobody waits
// any more, the answer after a wait ran out, operation_status and open_file.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/operation/registry.hpp"
#include "shell/control/server/context.hpp"

namespace vantorel::shell::control {

// One reply handed from a body to the request waiting for it. A body that
// is dropped without running (the runtime stopping) still answers.
class AnswerSlot {
 public:
  void set(Reply answer);
  // The reply once set, or none when `timeout` passed first (none: no limit).
  std::optional<Reply> wait(std::optional<std::chrono::milliseconds> timeout);

 private:
  std::mutex lock_;
  std::condition_variable set_;
  std::optional<Reply> answer_;
};

struct ControlContext::StartedOperations {
  std::mutex lock;
  std::deque<std::string> ids;  // oldest first
  void add(std::string id);
  std::deque<std::string> copy();
};

// The outcome of asking the registry to start a recorded call.
struct StartedCall {
  std::shared_ptr<core::operation::OperationGuard> guard;  // set when it runs
  std::optional<Reply> answer;                              // set when refused or repeated
};
StartedCall start_recorded(const ControlContext& context, const std::string& tool,
                           const std::optional<std::string>& model_id, const base::json::Value& params);

// The revision a result names: /report/revision, else the top-level revision.
std::optional<std::uint64_t> result_revision(const base::json::Value& result);

// Which change event a committed call announces.
enum class ChangeKind { kModel, kDrawing };

// A call that may be recorded as an operation: the tool, the model and the
// params its record and requestId come from.
struct RecordedCall {
  std::string tool;
  std::optional<std::string> model_id;
  base::json::Value params;
  bool recorded = false;
  std::optional<std::string> client_label;
  ChangeKind change = ChangeKind::kModel;
};

// Runs `work` on the blocking pool (in the operation's scope when
// recorded), finishes the record, announces a committed change, and
// answers; a recorded call answers still_running when its wait runs out.
// A result written as text is answered as that text, which the record
// shares.
Reply run_recorded_call(const std::shared_ptr<const ControlContext>& context, const RecordedCall& call,
                        std::function<ExecutorResult()> work);

// The core route: executor in the operation's scope, record finished,
// model-changed emitted for a committed change, answer handed on.
Reply run_core_call(const std::shared_ptr<const ControlContext>& context, const std::string& method,
                    ControlParams params, bool recorded, const std::optional<std::string>& client_label);

// A body that is no operation (measure, the design check, the surface
// analysis, the material search): run on the blocking pool, awaited
// without a time limit, its answer handed on.
Answer run_unrecorded(const ControlContext& context, std::function<Answer()> body);

// open_file from a checked, granted, canonical path.
Reply run_open_file(const std::shared_ptr<const ControlContext>& context, const std::string& given_path,
                    const std::string& path, const base::json::Value& params);

Answer operation_status(const ControlContext& context, const base::json::Value& params);

}  // namespace vantorel::shell::control
