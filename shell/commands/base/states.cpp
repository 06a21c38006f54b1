/*
 * Turns control errors into JSON and back, matches requests to the page with their answers, and
 * times how long a window close is held. A requesting thread registers a slot under a fresh id,
 * emits the request and sleeps on the slot until another thread fills it. resolve() and
 * mark_gone() fill only slots they have just taken out of the pending map, so a slot gets at most
 * one answer. The map's lock and a slot's lock are never held together, so they need no order
 * between them.
 */
#include "shell/commands/base/states.hpp"

#include <condition_variable>
#include <utility>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

namespace {

struct ControlErrorRecord {
  std::string code;
  std::string message;
  std::optional<std::string> hint;
  std::optional<std::string> feature_id;
  std::optional<std::uint64_t> op_index;
};

}  // namespace
}  // namespace vantorel::shell::commands

// Stands outside the commands namespace because a template can be specialized only in a namespace
// enclosing its own, and ahead of read_control_error, whose from_value call needs it.
template <>
struct vantorel::base::json::Mapping<vantorel::shell::commands::ControlErrorRecord>
    : vantorel::base::json::RecordMapping<vantorel::shell::commands::ControlErrorRecord> {
  using R = vantorel::shell::commands::ControlErrorRecord;
  static const Record<R>& record() {
    static const auto r = Record<R>("ControlError")
                              .field("code", &R::code)
                              .field("message", &R::message)
                              .field("hint", &R::hint)
                              .field("featureId", &R::feature_id)
                              .field("opIndex", &R::op_index);
    return r;
  }
};

namespace vantorel::shell::commands {

json::Value control_error_value(const ControlError& error) {
  json::Map body;
  body.insert_or_assign("code", json::Value(error.code));
  body.insert_or_assign("message", json::Value(error.message));
  if (error.hint) body.insert_or_assign("hint", json::Value(*error.hint));
  if (error.feature_id) body.insert_or_assign("featureId", json::Value(*error.feature_id));
  if (error.op_index) body.insert_or_assign("opIndex", json::Value(*error.op_index));
  return json::Value(std::move(body));
}

base::Result<ControlError, std::string> read_control_error(const json::Value& value) {
  auto read = json::from_value<ControlErrorRecord>(value);
  if (!read) return base::Err(read.error().message);
  ControlErrorRecord& r = *read;
  return ControlError{std::move(r.code), std::move(r.message), std::move(r.hint), std::move(r.feature_id),
                      r.op_index};
}

struct UiBridge::Slot {
  std::mutex lock;
  std::condition_variable answered;
  std::optional<UiAnswer> answer;
};

UiAnswer UiBridge::request(const Emit& emit, const std::string& method, json::Value params,
                           std::chrono::milliseconds timeout) {
  if (!ready()) return base::Err(ControlError{"ui_unavailable", "the Vantorel window is not ready yet", {}, {}, {}});
  const std::uint64_t id = next_id_.fetch_add(1) + 1;
  auto slot = std::make_shared<Slot>();
  {
    // Registered before the emit, since the page may answer before emit returns: an answer to an
    // unregistered id is dropped, and the request would run into its time-out.
    std::lock_guard lock(lock_);
    pending_.emplace(id, slot);
  }
  json::Map payload;
  payload.insert_or_assign("requestId", json::Value(id));
  payload.insert_or_assign("method", json::Value(method));
  payload.insert_or_assign("params", std::move(params));
  auto remove = [&] {
    std::lock_guard lock(lock_);
    pending_.erase(id);
  };
  if (auto sent = emit("vantorel://ui-request", json::to_text(json::Value(std::move(payload)))); !sent) {
    remove();
    return base::Err(ControlError{"ui_unavailable", "cannot reach the window: " + sent.error(), {}, {}, {}});
  }
  std::unique_lock wait(slot->lock);
  // The predicate also catches an answer set before the wait began, whose notification is already
  // past.
  if (!slot->answered.wait_for(wait, timeout, [&] { return slot->answer.has_value(); })) {
    wait.unlock();
    remove();
    // Whole seconds, rounded down: 1200ms reads as 1s, 500ms as 0s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return base::Err(ControlError{
        "timeout", "the window did not answer '" + method + "' in " + std::to_string(seconds) + "s", {}, {}, {}});
  }
  return std::move(*slot->answer);
}

void UiBridge::resolve(std::uint64_t request_id, UiAnswer answer) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(lock_);
    const auto it = pending_.find(request_id);
    if (it == pending_.end()) return;
    slot = std::move(it->second);
    pending_.erase(it);
  }
  std::lock_guard lock(slot->lock);
  slot->answer = std::move(answer);
  slot->answered.notify_all();
}

void UiBridge::mark_gone(const ControlError& error) {
  // Cleared before the waiting requests are ended, so that requests arriving meanwhile are
  // refused.
  ready_.store(false);
  std::map<std::uint64_t, std::shared_ptr<Slot>> waiting;
  {
    std::lock_guard lock(lock_);
    waiting.swap(pending_);
  }
  for (auto& [id, slot] : waiting) {
    std::lock_guard lock(slot->lock);
    slot->answer = base::Err(error);
    slot->answered.notify_all();
  }
}

std::size_t UiBridge::pending_count() const {
  std::lock_guard lock(lock_);
  return pending_.size();
}

// Clears only the start time, so the next hold_now() begins a full wait again.
void CloseGuard::cancel() {
  std::lock_guard lock(lock_);
  requested_at_.reset();
}

// The first request starts the wait and later ones don't restart it: asked at 0s, 20s and 21s, it
// holds, holds and passes. From then on it keeps passing until cancel() clears the time.
bool CloseGuard::hold_now() {
  const Clock::time_point now = now_();
  std::lock_guard lock(lock_);
  if (!requested_at_) {
    requested_at_ = now;
    return true;
  }
  // The clock is read before the lock is taken, so another thread may have stored a later time; a
  // negative difference counts as zero.
  const auto elapsed = std::max(now - *requested_at_, Clock::duration::zero());
  return elapsed <= Clock::duration(kPageAnswerWait);
}

void CloseGuard::set_answered(Revisions revisions) {
  std::lock_guard lock(lock_);
  answered_ = std::move(revisions);
}

std::optional<CloseGuard::Revisions> CloseGuard::answered() const {
  std::lock_guard lock(lock_);
  return answered_;
}

std::optional<CloseGuard::Clock::time_point> CloseGuard::requested_at() const {
  std::lock_guard lock(lock_);
  return requested_at_;
}

}  // namespace vantorel::shell::commands
