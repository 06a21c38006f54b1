#pragma once
// OperationRegistry: the document operations that run now and the last
// finished ones, so that the interface and assistants can list them, wait
// for them, retry a request safely and cancel them.
//
// Lock order: the registry's lock, then an operation's lock; nothing takes
// the registry's lock while it holds an operation's. The activity hook is
// called and the finished signal notified with no lock held.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::operation {

enum class OperationStatus : std::uint8_t { kRunning, kCommitted, kNoChange, kFailed, kCancelled };

std::string_view operation_status_word(OperationStatus status);

// The status of one operation; member names are the JSON writers' keys.
struct OperationRecord {
  std::optional<std::uint64_t> finished_at;  // ms since the Unix epoch
  std::optional<std::uint64_t> revision;
  std::string operation_id;  // "op1", "op2", ...
  std::string tool;
  std::optional<std::string> model_id;
  std::optional<std::string> request_id;
  std::optional<std::string> stage;
  std::optional<std::string> error;
  // The answer as compact JSON text; status writers leave it out. Shared by
  // the copies of the record (the operation's own, the finished list's,
  // every lookup's): an import's answer holds its whole document.
  std::shared_ptr<const std::string> result;
  std::uint64_t started_at = 0;  // ms since the Unix epoch, 0 before 1970
  double elapsed_s = 0.0;
  bool cancel_requested = false;
  OperationStatus status = OperationStatus::kRunning;
};

// Seconds rounded to one decimal, halves away from zero (0.25 s is 0.3).
double rounded_elapsed_seconds(std::chrono::nanoseconds elapsed);

class OperationState {
 public:
  OperationState(OperationRecord record, kernel::CancelToken token)
      : record_(std::move(record)), token_(std::move(token)), started_(std::chrono::steady_clock::now()) {}

  // The record with elapsedS and cancelRequested of this moment.
  OperationRecord snapshot() const;
  const kernel::CancelToken& cancel_token() const { return token_; }
  void set_stage(std::string stage);
  // For a request that learns the id of the model it created while running:
  // the text is copied before the lock is taken, so only the swap (and the
  // release of the previous text) happens under it. An empty text is a
  // model id present and empty.
  void set_model_id(std::string model_id);
  // A copy of "op<n>", taken under the lock.
  std::string operation_id() const;

 private:
  friend class OperationRegistry;

  mutable std::mutex lock_;
  OperationRecord record_;
  kernel::CancelToken token_;
  std::chrono::steady_clock::time_point started_;
};

// An operation's answer kept for a replayed request, written as its compact
// JSON text when the outcome is made: a value tree of an import's answer
// holds ten bytes and more for each byte of that text, and the caller still
// holds its own tree to answer with.
struct StoredAnswer {
  StoredAnswer(const base::json::Value& answer);  // NOLINT: implicit, as the answer it keeps
  template <class T>
    requires(std::is_constructible_v<base::json::Value, T> &&
             !std::is_same_v<std::remove_cvref_t<T>, base::json::Value>)
  StoredAnswer(T&& answer) : StoredAnswer(base::json::Value(std::forward<T>(answer))) {}  // NOLINT
  std::string text;
};

struct Committed {
  StoredAnswer result;
  std::optional<std::uint64_t> revision;
};
struct NoChange {
  StoredAnswer result;
  std::optional<std::uint64_t> revision;
};
struct Failed {
  std::string message;
};
struct CancelledOutcome {
  std::string message;
};
using OperationOutcome = std::variant<Committed, NoChange, Failed, CancelledOutcome>;

class OperationRegistry;

// Held by the code running an operation. Ending it without finish() records
// the operation as failed: "the operation stopped unexpectedly".
class OperationGuard {
 public:
  OperationGuard(std::shared_ptr<OperationRegistry> registry, std::shared_ptr<OperationState> operation,
                 std::shared_ptr<void> activity)
      : registry_(std::move(registry)), operation_(std::move(operation)), activity_(std::move(activity)) {}
  OperationGuard(OperationGuard&&) noexcept = default;
  OperationGuard& operator=(OperationGuard&&) = delete;
  OperationGuard(const OperationGuard&) = delete;
  ~OperationGuard();

  const std::shared_ptr<OperationState>& operation() const { return operation_; }
  void finish(OperationOutcome outcome);

 private:
  std::shared_ptr<OperationRegistry> registry_;
  std::shared_ptr<OperationState> operation_;
  std::shared_ptr<void> activity_;
  bool finished_ = false;
};

struct Existing {
  OperationRecord record;
};
struct Busy {
  OperationRecord record;
};
using StartOutcome = std::variant<Existing, Busy, OperationGuard>;

class OperationRegistry : public std::enable_shared_from_this<OperationRegistry> {
 public:
  static std::shared_ptr<OperationRegistry> create() { return std::make_shared<OperationRegistry>(); }

  // An operation with the same request id that runs or has committed (or
  // changed nothing) answers Existing; another running operation on the
  // same model answers Busy; otherwise a new operation starts.
  StartOutcome start(std::string tool, std::optional<std::string> model_id, std::optional<std::string> request_id);
  void finish(const std::shared_ptr<OperationState>& operation, OperationOutcome outcome);

  // By operation id or request id: running ones first (in start order),
  // then finished ones from newest to oldest.
  std::optional<OperationRecord> find(std::string_view key) const;
  // Raises the cancel flag of the first running match; a finished match is
  // answered unchanged.
  std::optional<OperationRecord> cancel(std::string_view key);
  std::vector<OperationRecord> running(const std::optional<std::string>& model_id = std::nullopt) const;
  // Every running operation in start order, then the kept finished ones in
  // the order they finished.
  std::vector<OperationRecord> list() const;
  // Waits until the matching operation is no longer running or `timeout`
  // passes; answers its latest record (none when nothing matches).
  std::optional<OperationRecord> wait(std::string_view key, std::chrono::milliseconds timeout) const;

 private:
  std::optional<OperationRecord> lookup(std::string_view key) const;  // lock held

  mutable std::mutex lock_;
  std::vector<std::shared_ptr<OperationState>> running_;
  std::deque<OperationRecord> finished_;
  std::uint64_t sequence_ = 0;
  mutable std::condition_variable finished_signal_;
};

// Fills the process-wide activity hook once; later calls are ignored. Each
// started operation holds the token the hook returns until its guard ends.
void set_operation_activity_hook(std::function<std::shared_ptr<void>()> hook);

}  // namespace vantorel::core::operation
