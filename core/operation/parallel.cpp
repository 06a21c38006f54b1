/*
 * Starts a group of threads on one shared worker function and waits for all of them, keeping the
 * first crash.
 */
#include "core/operation/parallel.hpp"

namespace vantorel::core::operation::parallel_detail {

std::pair<unsigned, std::exception_ptr> run_workers(unsigned count, const std::function<void()>& worker) {
  std::vector<ScopedThread> threads;
  threads.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    std::optional<ScopedThread> t = ScopedThread::start(worker);
    // A refused thread leaves the items to the workers already running.
    if (!t) break;
    threads.push_back(std::move(*t));
  }
  std::exception_ptr first;
  for (ScopedThread& t : threads) {
    // Joining goes on after a crash, since the remaining threads still use the worker and the data
    // it refers to.
    std::exception_ptr crash = t.join();
    if (crash && !first) first = std::move(crash);
  }
  return {static_cast<unsigned>(threads.size()), first};
}

}  // namespace vantorel::core::operation::parallel_detail
