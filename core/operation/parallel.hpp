#pragma once
// Per-item work on scoped worker threads, inside the caller's operation.
//
// parallel_map hands items out one at a time from a shared counter to up to
// one worker per logical processor, and answers the results in item order.
// Every worker enters the caller's innermost operation (so a cancel request
// reaches kernel calls on all of them) and leaves it on every path. A crash
// on one item stops no other: the remaining items are still processed, and
// the first crash (in worker creation order) is re-raised once every worker
// has ended. When the live-worker budget is spent, or the system refuses a
// thread, the call uses the workers it got, down to the caller alone.
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/operation/scope.hpp"
#include "core/operation/scoped_thread.hpp"

namespace vantorel::core::operation {

namespace parallel_detail {

// Starts up to `count` workers, each running `worker`, and joins them in
// creation order; answers how many started and the first crash among them.
std::pair<unsigned, std::exception_ptr> run_workers(unsigned count, const std::function<void()>& worker);

}  // namespace parallel_detail

template <class Item, class Task>
auto parallel_map(std::span<const Item> items, Task&& task) {
  using R = std::decay_t<std::invoke_result_t<Task&, const Item&>>;
  std::vector<R> results;
  results.reserve(items.size());
  auto serial = [&] {
    for (const Item& item : items) results.push_back(task(item));
    return std::move(results);
  };

  const std::size_t wanted = std::min<std::size_t>(items.size(), processor_count());
  if (wanted < 2) return serial();
  const WorkerGrant grant(static_cast<unsigned>(wanted));
  if (grant.count() < 2) return serial();

  std::vector<std::optional<R>> slots(items.size());
  std::atomic<std::size_t> next{0};
  const std::shared_ptr<OperationState> operation = current_operation();
  const std::function<void()> worker = [&] {
    const OperationScope scope = OperationScope::enter(operation);
    std::exception_ptr crash;
    for (std::size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
      try {
        slots[i].emplace(task(items[i]));
      } catch (...) {
        if (!crash) crash = std::current_exception();
      }
    }
    if (crash) std::rethrow_exception(crash);
  };
  auto [started, crash] = parallel_detail::run_workers(grant.count(), worker);
  if (started == 0) return serial();
  if (crash) std::rethrow_exception(crash);
  for (std::optional<R>& slot : slots) results.push_back(std::move(*slot));
  return results;
}

template <class Item, class Task>
auto parallel_map(const std::vector<Item>& items, Task&& task) {
  return parallel_map(std::span<const Item>(items), std::forward<Task>(task));
}

// Runs a and b on two scoped threads and c on the calling thread at once;
// answers the three results. A crash of c is re-raised first, then one of
// b, then one of a, always after both threads have ended. Over budget, a
// task without a thread runs on the caller.
template <class A, class B, class C>
auto run_concurrently(A&& a, B&& b, C&& c) {
  using RA = std::decay_t<std::invoke_result_t<A&>>;
  using RB = std::decay_t<std::invoke_result_t<B&>>;
  using RC = std::decay_t<std::invoke_result_t<C&>>;
  std::optional<RA> ra;
  std::optional<RB> rb;
  std::optional<RC> rc;
  std::exception_ptr crash_a, crash_b, crash_c;

  const WorkerGrant grant(2);
  const std::shared_ptr<OperationState> operation = current_operation();
  std::optional<ScopedThread> thread_a, thread_b;
  if (grant.count() >= 1) {
    thread_a = ScopedThread::start([&] {
      const OperationScope scope = OperationScope::enter(operation);
      ra.emplace(a());
    });
  }
  if (grant.count() >= 2) {
    thread_b = ScopedThread::start([&] {
      const OperationScope scope = OperationScope::enter(operation);
      rb.emplace(b());
    });
  }
  auto on_caller = [](auto& task, auto& slot, std::exception_ptr& crash) {
    try {
      slot.emplace(task());
    } catch (...) {
      crash = std::current_exception();
    }
  };
  on_caller(c, rc, crash_c);
  if (!thread_b) on_caller(b, rb, crash_b);
  if (!thread_a) on_caller(a, ra, crash_a);
  if (thread_b) crash_b = thread_b->join();
  if (thread_a) crash_a = thread_a->join();
  for (const std::exception_ptr& crash : {crash_c, crash_b, crash_a}) {
    if (crash) std::rethrow_exception(crash);
  }
  return std::tuple<RA, RB, RC>(std::move(*ra), std::move(*rb), std::move(*rc));
}

}  // namespace vantorel::core::operation
