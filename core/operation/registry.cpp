/*
 * Follows operations from start to finish. Starting one puts a shared state in the running list
 * and gives the caller a guard; finishing moves the final record to a bounded list and wakes the
 * waiters. The registry's lock covers both lists and the id counter, while each state's own lock
 * covers its record, so a stage can be updated without stopping the registry. Callers receive
 * copies of records, not references into the lists.
 */
#include "core/operation/registry.hpp"

#include <cmath>
#include <utility>

#include "base/json/json.hpp"
#include "core/operation/limits.hpp"

namespace vantorel::core::operation {
namespace {

std::uint64_t now_epoch_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The process-wide activity hook: filled at most once.
std::mutex g_hook_lock;
std::function<std::shared_ptr<void>()> g_activity_hook;

std::shared_ptr<void> call_activity_hook() {
  std::function<std::shared_ptr<void>()> hook;
  {
    std::lock_guard lock(g_hook_lock);
    // The hook is copied under the lock and called after its release, so a slow hook does not hold
    // up others and one that calls the setter does not deadlock.
    hook = g_activity_hook;
  }
  return hook ? hook() : nullptr;
}

// Whether the operation's id or request id equals `key`.
bool matches(const OperationRecord& record, std::string_view key) {
  return record.operation_id == key || (record.request_id && *record.request_id == key);
}

}  // namespace

// Kept as long as the record is, so at the text's own size rather than
// what its growth left reserved (up to twice as much).
StoredAnswer::StoredAnswer(const base::json::Value& answer) : text(base::json::to_text(answer)) { text.shrink_to_fit(); }

std::string_view operation_status_word(OperationStatus status) {
  switch (status) {
    case OperationStatus::kRunning: return "running";
    case OperationStatus::kCommitted: return "committed";
    case OperationStatus::kNoChange: return "no_change";
    case OperationStatus::kFailed: return "failed";
    case OperationStatus::kCancelled: return "cancelled";
  }
  // Reached just for a value outside the enumeration. With no default case, compilers can warn
  // when a new status is not handled.
  return "running";
}

double rounded_elapsed_seconds(std::chrono::nanoseconds elapsed) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const double s = static_cast<double>(whole.count()) + static_cast<double>((elapsed - whole).count()) / 1e9;
  // 1.049 s becomes 10.49, rounds to 10 and gives 1.0.
  return std::round(s * 10.0) / 10.0;
}

OperationRecord OperationState::snapshot() const {
  OperationRecord record;
  {
    std::lock_guard lock(lock_);
    record = record_;
  }
  // While the operation runs, its elapsed time is worked out for each copy. Once finish has stored
  // another status, the stored figure is returned as it is.
  if (record.status == OperationStatus::kRunning) {
    record.elapsed_s = rounded_elapsed_seconds(std::chrono::steady_clock::now() - started_);
  }
  record.cancel_requested = token_.is_raised();
  return record;
}

void OperationState::set_stage(std::string stage) {
  std::lock_guard lock(lock_);
  record_.stage = std::move(stage);
}

void OperationState::set_model_id(std::string model_id) {
  std::lock_guard lock(lock_);
  record_.model_id = std::move(model_id);
}

// Returns a copy because finish assigns the whole record, which could change the text behind a
// reference.
std::string OperationState::operation_id() const {
  std::lock_guard lock(lock_);
  return record_.operation_id;
}

OperationGuard::~OperationGuard() {
  // A moved-from guard has a null operation and reports nothing, so just the guard that received
  // the operation does.
  if (operation_ && !finished_) registry_->finish(operation_, Failed{"the operation stopped unexpectedly"});
}

void OperationGuard::finish(OperationOutcome outcome) {
  registry_->finish(operation_, std::move(outcome));
  finished_ = true;
}

// The checks and the insertion share one hold of the lock, so two simultaneous calls cannot both
// start the same request or model. The request id is compared first: a retry of a running request
// gets Existing, not Busy, although its model is taken.
StartOutcome OperationRegistry::start(std::string tool, std::optional<std::string> model_id,
                                      std::optional<std::string> request_id) {
  std::shared_ptr<OperationState> started;
  {
    std::lock_guard lock(lock_);
    if (request_id) {
      for (const auto& op : running_) {
        bool same = false;
        {
          std::lock_guard op_lock(op->lock_);
          same = op->record_.request_id == request_id;
        }
        // snapshot() takes the operation's lock itself and the mutex is not recursive, so the
        // comparison above must have released it.
        if (same) return Existing{op->snapshot()};
      }
      for (const OperationRecord& r : finished_) {
        // Failed and cancelled attempts are passed over, so their request can start anew. So can a
        // committed one whose record has already dropped off the list.
        if (r.request_id == request_id &&
            (r.status == OperationStatus::kCommitted || r.status == OperationStatus::kNoChange)) {
          return Existing{r};
        }
      }
    }
    // Operations without a model id skip this check and may run side by side.
    if (model_id) {
      for (const auto& op : running_) {
        bool same = false;
        {
          std::lock_guard op_lock(op->lock_);
          same = op->record_.model_id == model_id;
        }
        if (same) return Busy{op->snapshot()};
      }
    }
    OperationRecord record;
    record.operation_id = "op" + std::to_string(++sequence_);
    record.tool = std::move(tool);
    record.model_id = std::move(model_id);
    record.request_id = std::move(request_id);
    record.started_at = now_epoch_ms();
    started = std::make_shared<OperationState>(std::move(record), kernel::CancelToken::make());
    running_.push_back(started);
  }
  std::shared_ptr<void> activity = call_activity_hook();
  // shared_from_this needs a registry owned by a shared_ptr, as create() makes it. The guard then
  // keeps the registry alive.
  return OperationGuard(shared_from_this(), std::move(started), std::move(activity));
}

void OperationRegistry::finish(const std::shared_ptr<OperationState>& operation, OperationOutcome outcome) {
  {
    std::lock_guard lock(lock_);
    // The removal and the later push happen under one hold of the lock, so a lookup cannot find
    // the operation in neither list.
    std::erase_if(running_, [&](const auto& op) { return op == operation; });
    // Taken while the status is still running, so that the snapshot computes the final elapsed
    // time. Changing the status first would leave the stored value.
    OperationRecord record = operation->snapshot();
    record.finished_at = now_epoch_ms();
    record.stage.reset();
    std::visit(
        [&](auto&& o) {
          using O = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<O, Committed> || std::is_same_v<O, NoChange>) {
            record.status = std::is_same_v<O, Committed> ? OperationStatus::kCommitted : OperationStatus::kNoChange;
            record.result = std::make_shared<const std::string>(std::move(o.result.text));
            record.revision = o.revision;
          } else {
            record.status = std::is_same_v<O, Failed> ? OperationStatus::kFailed : OperationStatus::kCancelled;
            record.error = std::move(o.message);
          }
        },
        outcome);
    // The state keeps the final record too, so a late snapshot of a handle
    // that outlived the finish shows the outcome with elapsedS frozen.
    {
      std::lock_guard op_lock(operation->lock_);
      // Copied before the move below empties `record`.
      operation->record_ = record;
    }
    finished_.push_back(std::move(record));
    while (finished_.size() > kFinishedRecordLimit) finished_.pop_front();
  }
  // Waiters may be waiting for different keys, so waking a single one could miss the one
  // concerned.
  finished_signal_.notify_all();
}

std::optional<OperationRecord> OperationRegistry::lookup(std::string_view key) const {
  for (const auto& op : running_) {
    bool same = false;
    {
      std::lock_guard op_lock(op->lock_);
      same = matches(op->record_, key);
    }
    if (same) return op->snapshot();
  }
  for (auto it = finished_.rbegin(); it != finished_.rend(); ++it) {
    if (matches(*it, key)) return *it;
  }
  return std::nullopt;
}

std::optional<OperationRecord> OperationRegistry::find(std::string_view key) const {
  std::lock_guard lock(lock_);
  return lookup(key);
}

std::optional<OperationRecord> OperationRegistry::cancel(std::string_view key) {
  std::lock_guard lock(lock_);
  for (const auto& op : running_) {
    bool same = false;
    {
      std::lock_guard op_lock(op->lock_);
      same = matches(op->record_, key);
    }
    if (same) {
      // Cancelled before the snapshot, so the answer already shows the request. The operation
      // stays in the running list until its own code finishes it.
      op->token_.cancel();
      return op->snapshot();
    }
  }
  return lookup(key);
}

std::vector<OperationRecord> OperationRegistry::running(const std::optional<std::string>& model_id) const {
  std::vector<OperationRecord> out;
  std::lock_guard lock(lock_);
  for (const auto& op : running_) {
    OperationRecord r = op->snapshot();
    // With a filter given, an operation that has no model id does not match.
    if (!model_id || r.model_id == model_id) out.push_back(std::move(r));
  }
  return out;
}

std::vector<OperationRecord> OperationRegistry::list() const {
  // One hold covers both lists, so an operation that finishes meanwhile is listed once.
  std::lock_guard lock(lock_);
  std::vector<OperationRecord> out;
  out.reserve(running_.size() + finished_.size());
  for (const auto& op : running_) out.push_back(op->snapshot());
  out.insert(out.end(), finished_.begin(), finished_.end());
  return out;
}

std::optional<OperationRecord> OperationRegistry::wait(std::string_view key, std::chrono::milliseconds timeout) const {
  // A fixed deadline keeps wakeups for other operations from prolonging the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(lock_);
  std::optional<OperationRecord> record = lookup(key);
  while (record && record->status == OperationStatus::kRunning) {
    // Waiting releases the lock, which lets finish in. After a timeout the record is looked up
    // again, as the operation may have ended right at the deadline.
    if (finished_signal_.wait_until(lock, deadline) == std::cv_status::timeout) return lookup(key);
    record = lookup(key);
  }
  return record;
}

void set_operation_activity_hook(std::function<std::shared_ptr<void>()> hook) {
  std::lock_guard lock(g_hook_lock);
  // An empty function does not count as filled, so a later call can still set the hook.
  if (!g_activity_hook) g_activity_hook = std::move(hook);
}

}  // namespace vantorel::core::operation
