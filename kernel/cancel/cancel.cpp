#include "kernel/cancel/cancel.hpp"

#include <utility>

namespace vantorel::kernel {
namespace {

// Touched only by its own thread, so reading through it needs no lock. Torn
// down at thread exit, which releases the token it still holds.
thread_local std::optional<CancelToken> t_cancel_slot;

}  // namespace

CancelToken CancelToken::make() {
  return CancelToken(std::make_shared<std::atomic<bool>>(false));
}

// The flag publishes no other data, but release/acquire costs nothing extra
// on the targets we build for and keeps the reasoning simple.
void CancelToken::cancel() const noexcept {
  flag_->store(true, std::memory_order_release);
}

bool CancelToken::is_raised() const noexcept {
  return flag_->load(std::memory_order_acquire);
}

// The slot is private to this thread and nothing between the read and the
// load can replace its token, so the checkpoint reads the flag through the
// slot directly instead of taking a counted reference first.
void cancel_checkpoint() {
  if (t_cancel_slot.has_value() && t_cancel_slot->is_raised()) {
    throw Cancelled{};
  }
}

bool is_cancelled() noexcept {
  return t_cancel_slot.has_value() && t_cancel_slot->is_raised();
}

std::optional<CancelToken> current_cancel_token() noexcept {
  return t_cancel_slot;
}

std::optional<CancelToken> swap_cancel_token(
    std::optional<CancelToken> token) noexcept {
  return std::exchange(t_cancel_slot, std::move(token));
}

void install_cancel_token(std::optional<CancelToken>& holder) noexcept {
  // The slot's old token is released when `released` goes out of scope,
  // after the slot already names the new one.
  std::optional<CancelToken> released =
      std::exchange(t_cancel_slot, std::move(holder));
  holder.reset();
}

}  // namespace vantorel::kernel
