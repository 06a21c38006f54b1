/*
 * Passes work between threads through a deque under one mutex. The lock is held only to move
 * entries and flags, not while work runs or is destroyed or wake_ is called, so each of these may
 * post again.
 */
#include "apps/desktop/bridge/main_queue.hpp"

#include <utility>

namespace vantorel::apps::desktop::bridge {

bool MainQueue::post(std::function<void()> work) {
  bool wake = false;
  std::function<void()> refused;  // released after the lock: its destructors may post again
  {
    std::lock_guard lock(lock_);
    if (closed_) {
      refused = std::move(work);
      return false;
    }
    work_.push_back(std::move(work));
    // Of two posts before a drain, only the first wakes.
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) wake_();
  return true;
}

void MainQueue::drain() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(lock_);
      if (work_.empty()) {
        // Cleared under the lock that saw the queue empty, so a later post wakes again.
        wake_pending_ = false;
        return;
      }
      batch.swap(work_);
    }
    for (auto& work : batch) {
      work();
      work = nullptr;  // released before the next runs, outside the lock
    }
  }
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(lock_);
    closed_ = true;
    dropped.swap(work_);
  }
}

bool MainQueue::closed() const {
  std::lock_guard lock(lock_);
  return closed_;
}

}  // namespace vantorel::apps::desktop::bridge
