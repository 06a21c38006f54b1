#pragma once
// Cooperative cancellation of kernel work.
//
// The kernel never receives a token as an argument. Each thread has one cancel
// slot naming the token of the work it is doing now; long kernel loops call
// cancel_checkpoint(), which unwinds with a Cancelled marker once that token's
// flag has been raised. The adapter's guard catches the marker at the kernel
// boundary.
//
// Scopes nest: a CancelScope puts a token into the slot and, when it ends on
// any path (including unwinding), puts back what the slot held before.
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace vantorel::kernel {

// A shared reference to one cancel flag. The operation runner creates one per
// operation and raises it on request; the kernel only reads it. Copies share
// the flag. A moved-from token may only be assigned to or destroyed.
class CancelToken {
 public:
  // A fresh token whose flag is not raised.
  static CancelToken make();

  // Requests cancellation. Nothing lowers the flag again.
  void cancel() const noexcept;
  bool is_raised() const noexcept;

  // True when both name the same flag.
  friend bool operator==(const CancelToken& a, const CancelToken& b) noexcept {
    return a.flag_ == b.flag_;
  }

 private:
  explicit CancelToken(std::shared_ptr<std::atomic<bool>> flag) noexcept
      : flag_(std::move(flag)) {}

  std::shared_ptr<std::atomic<bool>> flag_;
};

// The payload of the unwinding that a checkpoint starts. Deliberately not a
// std::exception: a guard that catches std::exception for crash reports must
// not mistake a cancellation for a crash. Thrown by value; it has no fields.
struct Cancelled {};

// Unwinds with Cancelled when the slot holds a token whose flag is raised.
// Allocates nothing on the path that returns.
void cancel_checkpoint();

// True when the slot holds a token whose flag is raised.
bool is_cancelled() noexcept;

// A new reference to the slot's token, or none when the slot is empty.
std::optional<CancelToken> current_cancel_token() noexcept;

// Puts `token` into the slot and returns what the slot held before. Begins a
// scope; prefer CancelScope over calling this directly.
std::optional<CancelToken> swap_cancel_token(
    std::optional<CancelToken> token) noexcept;

// Moves the token out of `holder` (leaving it empty) into the slot and
// releases what the slot held until then. Ends a scope.
void install_cancel_token(std::optional<CancelToken>& holder) noexcept;

// Names `token` as the current thread's token for the guard's lifetime.
class CancelScope {
 public:
  explicit CancelScope(std::optional<CancelToken> token) noexcept
      : previous_(swap_cancel_token(std::move(token))) {}
  ~CancelScope() { install_cancel_token(previous_); }

  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  std::optional<CancelToken> previous_;
};

}  // namespace vantorel::kernel
