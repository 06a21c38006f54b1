#pragma once
// Shared<T>: the counted handle through which topology shares geometry.
//
// One heap block holds a mutex, the guarded value and a 32-bit atomic count.
// Copying a handle raises the count, dropping one lowers it and the last one
// frees the block. The block's address is the identity of what it holds:
// two handles are "the same vertex / edge / face" exactly when they point at
// one block, never because their values compare equal.
//
// Access copies under the lock: get() copies the value out, set() swaps a
// new one in, read()/update() run a function on the value while the lock is
// held and hand back a copy of its result. A function given to read() or
// update() must not touch another handle: faces are measured on many
// threads at once, and holding one lock while taking a second is how two
// workers deadlock. Debug builds check that rule per thread.
//
// A handle is never empty: moving one copies it (the count goes up once
// more and down when the source dies), so there is no null state to test.
#include <atomic>
#include <cassert>
#include <cstdint>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vantorel::kernel::topology {

namespace shared_detail {

// Stops the process: a count that wrapped would free a block still in use.
[[noreturn]] void abort_on_count_overflow() noexcept;

// Raises the count by one; at its maximum the process aborts instead.
inline void increment_count(std::atomic<std::uint32_t>& count) noexcept {
  std::uint32_t current = count.load(std::memory_order_relaxed);
  do {
    if (current == std::numeric_limits<std::uint32_t>::max()) abort_on_count_overflow();
  } while (!count.compare_exchange_weak(current, current + 1, std::memory_order_relaxed,
                                        std::memory_order_relaxed));
}

// Handle locks held by this thread (debug check of the one-lock rule).
inline thread_local int held_locks = 0;

class HeldLock {
 public:
  // Checked before the lock is taken, so that a nested lock of the same
  // handle fails the check instead of deadlocking.
  explicit HeldLock(std::mutex& mutex) : lock_((check_none_held(), mutex)) { ++held_locks; }
  ~HeldLock() { --held_locks; }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  static void check_none_held() {
    assert(held_locks == 0 && "a shared handle was locked while another one was held");
  }
  std::lock_guard<std::mutex> lock_;
};

}  // namespace shared_detail

template <class T>
class Shared {
 public:
  // A new block holding `value`, count one.
  explicit Shared(T value) : block_(new Block(std::move(value))) {}

  Shared(const Shared& other) noexcept : block_(other.block_) {
    shared_detail::increment_count(block_->count);
  }
  Shared& operator=(const Shared& other) noexcept {
    shared_detail::increment_count(other.block_->count);
    release();
    block_ = other.block_;
    return *this;
  }
  ~Shared() { release(); }

  // A copy of the value, taken under the lock.
  T get() const {
    shared_detail::HeldLock lock(block_->mutex);
    return block_->value;
  }
  // Replaces the value under the lock; the old value is destroyed after the
  // lock is released.
  void set(T value) {
    {
      shared_detail::HeldLock lock(block_->mutex);
      std::swap(block_->value, value);
    }
  }
  // fn(const T&) under the lock; its result is returned by value.
  template <class Fn>
  std::remove_cvref_t<std::invoke_result_t<Fn, const T&>> read(Fn&& fn) const {
    shared_detail::HeldLock lock(block_->mutex);
    return std::forward<Fn>(fn)(std::as_const(block_->value));
  }
  // fn(T&) under the lock; its result is returned by value.
  template <class Fn>
  std::remove_cvref_t<std::invoke_result_t<Fn, T&>> update(Fn&& fn) {
    shared_detail::HeldLock lock(block_->mutex);
    return std::forward<Fn>(fn)(block_->value);
  }

  // The block's address: the identity of the shared value.
  const void* address() const noexcept { return block_; }
  bool same_as(const Shared& other) const noexcept { return block_ == other.block_; }
  // The number of handles to the block right now (other threads may change it).
  std::uint32_t use_count() const noexcept {
    return block_->count.load(std::memory_order_relaxed);
  }

 private:
  struct Block {
    explicit Block(T v) : value(std::move(v)) {}
    std::mutex mutex;
    T value;
    std::atomic<std::uint32_t> count{1};
  };

  void release() noexcept {
    if (block_->count.fetch_sub(1, std::memory_order_release) == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      delete block_;
    }
  }

  Block* block_;
};

}  // namespace vantorel::kernel::topology
