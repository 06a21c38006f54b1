#pragma once
// The managed states that the program registers at start, before any
// window exists: the shared document state, the interface bridge and the
// close guard. (The path grants live in shell/files.)
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::core::document {
class ModelStore;
}

namespace vantorel::shell::commands {

// The open documents, the operation registry and the kernel, through one
// shared handle that is never replaced.
struct VantorelState {
  std::shared_ptr<core::document::ModelStore> store;
};

// The error a forwarded request ends with: {code, message, hint?,
// featureId?, opIndex?}.
struct ControlError {
  std::string code;
  std::string message;
  std::optional<std::string> hint;
  std::optional<std::string> feature_id;
  std::optional<std::uint64_t> op_index;
  bool operator==(const ControlError&) const = default;
};
// The error as a JSON object, members in key order, absent ones left out.
base::json::Value control_error_value(const ControlError& error);
// Reads a ControlError from a JSON value: unknown members ignored; "code"
// and "message" required strings; the optional ones null or absent mean
// none; "opIndex" a non-negative integer. The error is the JSON reader's text.
base::Result<ControlError, std::string> read_control_error(const base::json::Value& value);

using UiAnswer = base::Result<base::json::Value, ControlError>;

// Requests the control server forwards to the page, and the page's
// readiness. Requests leave as "vantorel://ui-request" and are answered by
// `ui_response` through resolve().
class UiBridge {
 public:
  using Emit = std::function<base::Result<void, std::string>(const std::string& event, std::string payload)>;

  bool ready() const { return ready_.load(); }
  // Sets the ready flag; true when it was already set.
  bool mark_ready() { return ready_.exchange(true); }
  // The page is gone (its process ended): requests are refused as before
  // the first ui_ready until a new page says it is ready, and those still
  // waiting end at once with `error` instead of running into their time-out.
  void mark_gone(const ControlError& error);

  // Sends the request through `emit` and waits for the page's answer, the
  // time-out, or the emit's failure. Blocks the calling thread.
  UiAnswer request(const Emit& emit, const std::string& method, base::json::Value params,
                   std::chrono::milliseconds timeout);
  // Hands an answer to the request waiting under this id; unknown, answered
  // and abandoned ids drop it.
  void resolve(std::uint64_t request_id, UiAnswer answer);

  std::size_t pending_count() const;

 private:
  struct Slot;
  mutable std::mutex lock_;
  std::map<std::uint64_t, std::shared_ptr<Slot>> pending_;
  std::atomic<std::uint64_t> next_id_{0};
  std::atomic<bool> ready_{false};
};

// Holds closes of the main window while the page decides about unsaved work.
class CloseGuard {
 public:
  using Clock = std::chrono::steady_clock;
  // The clock the guard reads (tests install a fake one).
  explicit CloseGuard(std::function<Clock::time_point()> now = [] { return Clock::now(); })
      : now_(std::move(now)) {}

  // A held close waits this long for the page; a request after it passes.
  static constexpr std::chrono::seconds kPageAnswerWait{20};

  bool confirmed() const { return confirmed_.load(); }
  // Sets confirmed; true when it already was.
  bool confirm() { return confirmed_.exchange(true); }
  // The revision of each open model that the page's answers at its last look
  // cover: saved, shown without unsaved changes, or chosen not to be saved.
  // A model changed past its revision here (an assistant's change committed
  // after that look) was never asked about.
  using Revisions = std::map<std::string, std::uint64_t, std::less<>>;
  void set_answered(Revisions revisions);
  // None: no answer was given (the close passed without the page).
  std::optional<Revisions> answered() const;
  void cancel();
  // The decision of one close request with the page ready and not confirmed:
  // true when it is held (the page must be asked), false when it passes.
  bool hold_now();
  std::optional<Clock::time_point> requested_at() const;

 private:
  std::function<Clock::time_point()> now_;
  mutable std::mutex lock_;
  std::optional<Clock::time_point> requested_at_;
  std::optional<Revisions> answered_;
  std::atomic<bool> confirmed_{false};
};

}  // namespace vantorel::shell::commands
