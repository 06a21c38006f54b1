#pragma once
// Two waiting primitives for coroutines on the async runtime whose other
// side runs on any thread:
//
//   OneShot<T>  a slot filled at most once; one coroutine waits for it with
//               an optional deadline. The first of fill, close, deadline
//               and cancellation decides; the others then do nothing, so a
//               fill after the waiter gave up is dropped harmlessly.
//   AsyncMutex  a lock whose waiters are served in arrival order.
//
// The slot's state sits behind a plain mutex; the waiting coroutine's
// completion handler is stored there and resumed through its own executor,
// never inline on the filling thread. Cancellation of the waiting
// coroutine (its cancellation slot) ends the wait by throwing
// asio::error::operation_aborted, so the caller unwinds.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vantorel::apps::mcp::control {

namespace one_shot_detail {

struct StoredHandler {
  virtual ~StoredHandler() = default;
  virtual void complete(asio::error_code ec) = 0;
};

template <class Handler>
struct StoredHandlerOf final : StoredHandler {
  explicit StoredHandlerOf(Handler h) : handler(std::move(h)) {}
  void complete(asio::error_code ec) override {
    auto executor = asio::get_associated_executor(handler);
    asio::post(executor, [h = std::move(handler), ec]() mutable { h(ec); });
  }
  Handler handler;
};

}  // namespace one_shot_detail

enum class WaitEnd { kValue, kClosed, kTimedOut };

template <class T>
class OneShot : public std::enable_shared_from_this<OneShot<T>> {
 public:
  // True when this call filled the slot.
  bool fill(T value) {
    std::unique_ptr<one_shot_detail::StoredHandler> h;
    {
      std::lock_guard lock(mutex_);
      if (state_ != State::kOpen) return false;
      value_.emplace(std::move(value));
      state_ = State::kFilled;
      h = std::move(handler_);
    }
    if (h) h->complete({});
    return true;
  }

  // Ends the wait without a value (kClosed).
  bool close() { return end_as(State::kClosed); }

  // Waits until the slot is filled, closed or the deadline passes (none:
  // no deadline); the value is taken out when there is one.
  asio::awaitable<WaitEnd> wait(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    auto self = this->shared_from_this();
    std::optional<asio::steady_timer> timer;
    if (deadline) {
      timer.emplace(co_await asio::this_coro::executor, *deadline);
      // The timer's handler touches only the slot's state.
      timer->async_wait([self](asio::error_code ec) {
        if (!ec) self->end_as(State::kTimedOut);
      });
    }
    asio::error_code ec;
    co_await async_wait_ready(asio::redirect_error(asio::use_awaitable, ec));
    if (timer) timer->cancel();
    std::lock_guard lock(mutex_);
    switch (state_) {
      case State::kFilled: co_return WaitEnd::kValue;
      case State::kClosed: co_return WaitEnd::kClosed;
      case State::kTimedOut: co_return WaitEnd::kTimedOut;
      default: throw asio::system_error(asio::error::operation_aborted);
    }
  }

  // The value after wait() gave kValue.
  T take() {
    std::lock_guard lock(mutex_);
    T out = std::move(*value_);
    value_.reset();
    return out;
  }

 private:
  enum class State { kOpen, kFilled, kClosed, kTimedOut, kCancelled };

  bool end_as(State end) {
    std::unique_ptr<one_shot_detail::StoredHandler> h;
    {
      std::lock_guard lock(mutex_);
      if (state_ != State::kOpen) return false;
      state_ = end;
      h = std::move(handler_);
    }
    if (h) h->complete(end == State::kCancelled ? asio::error::operation_aborted : asio::error_code{});
    return true;
  }

  struct CancelHandler {
    std::shared_ptr<OneShot> self;
    void operator()(asio::cancellation_type) const { self->end_as(State::kCancelled); }
  };

  template <class Token>
  auto async_wait_ready(Token&& token) {
    return asio::async_initiate<Token, void(asio::error_code)>(
        [self = this->shared_from_this()](auto handler) {
          auto slot = asio::get_associated_cancellation_slot(handler);
          std::unique_lock lock(self->mutex_);
          if (self->state_ != State::kOpen) {
            lock.unlock();
            one_shot_detail::StoredHandlerOf<decltype(handler)>(std::move(handler)).complete({});
            return;
          }
          if (slot.is_connected()) slot.template emplace<CancelHandler>(CancelHandler{self});
          self->handler_ = std::make_unique<one_shot_detail::StoredHandlerOf<decltype(handler)>>(std::move(handler));
        },
        token);
  }

  std::mutex mutex_;
  State state_ = State::kOpen;
  std::optional<T> value_;
  std::unique_ptr<one_shot_detail::StoredHandler> handler_;
};

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (m_ != nullptr) std::exchange(m_, nullptr)->unlock();
    }

   private:
    AsyncMutex* m_ = nullptr;
  };

  asio::awaitable<Guard> lock() {
    auto ticket = std::make_shared<OneShot<bool>>();
    {
      std::lock_guard lock(mutex_);
      if (!locked_) {
        locked_ = true;
        co_return Guard(this);
      }
      waiters_.push_back(ticket);
    }
    // A cancelled waiter throws here; unlock() then skips its ticket.
    co_await ticket->wait();
    co_return Guard(this);
  }

 private:
  void unlock() {
    std::lock_guard lock(mutex_);
    while (!waiters_.empty()) {
      auto next = std::move(waiters_.front());
      waiters_.pop_front();
      if (next->fill(true)) return;  // handed over: stays locked
    }
    locked_ = false;
  }

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<std::shared_ptr<OneShot<bool>>> waiters_;
};

}  // namespace vantorel::apps::mcp::control
