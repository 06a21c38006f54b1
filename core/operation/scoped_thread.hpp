#pragma once
// Scoped worker threads: created per call, joined before the call returns,
// each with a 2 MiB stack. A crash that ends a thread's body is carried to
// the joiner as a std::exception_ptr.
//
// The process keeps a budget of live scoped workers (kWorkersPerProcessor
// per logical processor). Nested parallel work would otherwise multiply
// threads until the system refuses one; a call that finds the budget spent
// gets fewer workers, down to none, and does the work with fewer threads.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/operation/limits.hpp"

namespace vantorel::core::operation {

class ScopedThread {
 public:
  // Starts `body` on a new thread, or answers none when the system refuses
  // one. A non-empty `name` becomes the thread's OS name (its first 15
  // bytes); current_thread_name() answers it whole on that thread.
  static std::optional<ScopedThread> start(std::function<void()> body, std::string_view name = {},
                                           std::size_t stack_bytes = kWorkerStackBytes);

  ScopedThread(ScopedThread&& other) noexcept;
  // Joins the thread this one held, if any, before taking over `other`'s.
  ScopedThread& operator=(ScopedThread&& other) noexcept;
  ScopedThread(const ScopedThread&) = delete;
  // Joins a thread nobody joined; its crash, if any, is dropped.
  ~ScopedThread();

  // Waits for the thread to end; answers what its body threw, or null.
  std::exception_ptr join();

  struct State;  // what the thread and its handle share

 private:
  explicit ScopedThread(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// The full name given to the current thread by ScopedThread::start, or "".
std::string_view current_thread_name();

// Logical processors the system reports (kFallbackProcessorCount when it
// reports none).
unsigned processor_count();

// A share of the live-worker budget, returned when it ends.
class WorkerGrant {
 public:
  // Up to `wanted` workers, as many as the budget has left.
  explicit WorkerGrant(unsigned wanted);
  WorkerGrant(const WorkerGrant&) = delete;
  WorkerGrant& operator=(const WorkerGrant&) = delete;
  ~WorkerGrant();

  unsigned count() const { return count_; }

 private:
  unsigned count_;
};

// The budget and what of it is held now, for tests and benchmarks.
unsigned scoped_worker_limit();
unsigned live_scoped_workers();

}  // namespace vantorel::core::operation
