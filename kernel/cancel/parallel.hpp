#pragma once
// The kernel's one door to the data-parallel pool.
//
// Every run captures the calling thread's cancel token once. Each job, on
// whichever thread runs it, names that token in a CancelScope, and unwinds
// with Cancelled before doing any work when its flag is raised. A job that
// unwinds does not stop the others: every job of the run finishes or unwinds,
// and only then does the caller see the payload of the lowest-numbered job
// that unwound (Cancelled, KernelPanic or anything else, unchanged). So a
// raised flag reaches the caller as exactly one Cancelled, and which error
// wins does not depend on scheduling.
//
// Job bodies are called through a const reference from several threads at
// once; they must be safe for that (no mutable lambdas).
//
// The pool itself lives in parallel.cpp so that this header stays light.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorel::kernel {
namespace detail {

// A non-owning reference to a `void(std::size_t) const` callable.
class IndexJobRef {
 public:
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, IndexJobRef> &&
             std::invocable<const F&, std::size_t>)
  IndexJobRef(const F& job) noexcept  // NOLINT: implicit by design
      : object_(&job), call_([](const void* object, std::size_t index) {
          std::invoke(*static_cast<const F*>(object), index);
        }) {}

  void operator()(std::size_t index) const { call_(object_, index); }

 private:
  const void* object_;
  void (*call_)(const void*, std::size_t);
};

// How many threads the pool runs a list's jobs on at once for the calling
// thread (one: the jobs run in order on the calling thread).
std::size_t pool_concurrency();

// Runs job(0) .. job(count - 1) on the pool as described above and returns
// once all have finished, rethrowing the first payload by job number.
void run_jobs(std::size_t count, IndexJobRef job);

// The same for the jobs numbered in `order` (a permutation of 0 .. n - 1),
// each free thread starting the next one of that list.
void run_jobs_in_order(std::span<const std::size_t> order, IndexJobRef job);

// Runs job(0) on the calling thread, isolated as `isolated` describes.
void run_isolated(IndexJobRef job);

// Result storage that tolerates concurrent writes to distinct elements and
// result types without a default constructor.
template <class T>
class ResultSlots {
 public:
  explicit ResultSlots(std::size_t count) : slots_(count) {}
  void put(std::size_t index, T value) { slots_[index].emplace(std::move(value)); }
  std::vector<T> take() && {
    std::vector<T> out;
    out.reserve(slots_.size());
    for (std::optional<T>& slot : slots_) out.push_back(std::move(*slot));
    return out;
  }

 private:
  std::vector<std::optional<T>> slots_;
};

// Direct storage where it is safe: default-constructible, and not the packed
// std::vector<bool>, whose elements share bytes.
template <class T>
  requires(std::is_default_constructible_v<T> && !std::same_as<T, bool>)
class ResultSlots<T> {
 public:
  explicit ResultSlots(std::size_t count) : values_(count) {}
  void put(std::size_t index, T value) { values_[index] = std::move(value); }
  std::vector<T> take() && { return std::move(values_); }

 private:
  std::vector<T> values_;
};

}  // namespace detail

// How many jobs of a list the pool runs at once for the calling thread: one
// means they run in order on the calling thread. For sizing the runs of a
// job that stops early, so that one thread does no work a walk in order
// would not.
inline std::size_t pool_concurrency() { return detail::pool_concurrency(); }

// Calls fn(i) for every i in [0, n) on the pool.
template <class Fn>
  requires std::invocable<const Fn&, std::size_t>
void parallel_for_index(std::size_t n, const Fn& fn) {
  detail::run_jobs(n, [&fn](std::size_t i) { std::invoke(fn, i); });
}

// fn(0) .. fn(n - 1), computed on the pool, in index order.
template <std::integral N, class Fn>
  requires std::invocable<const Fn&, std::size_t>
auto parallel_map(N n, const Fn& fn)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, std::size_t>>> {
  using T = std::remove_cvref_t<std::invoke_result_t<const Fn&, std::size_t>>;
  static_assert(!std::is_void_v<T>, "use parallel_for_index for jobs without results");
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  detail::ResultSlots<T> results(count);
  detail::run_jobs(count, [&](std::size_t i) { results.put(i, std::invoke(fn, i)); });
  return std::move(results).take();
}

// The length from which a list of small jobs (a face's box, its surface
// read, an edge's copy) goes to the pool: a shorter one, a box's six faces,
// cost more in the pool's turn than in the jobs.
inline constexpr std::size_t kPoolSmallJobsFrom = 32;

// parallel_map(n, fn) for at least `least` jobs; fewer are run in order on
// the calling thread, where handing a few small jobs to the pool cost more
// than the jobs (a box's six faces). The results are the same either way.
template <std::integral N, class Fn>
  requires std::invocable<const Fn&, std::size_t>
auto parallel_map_from(std::size_t least, N n, const Fn& fn)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, std::size_t>>> {
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (count >= least) return parallel_map(count, fn);
  std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, std::size_t>>> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(std::invoke(fn, i));
  return out;
}

// The numbers of jobs whose costs are about `work`, those of the most work
// first and ties in index order: an order for parallel_map_in_order.
inline std::vector<std::size_t> largest_first(std::span<const std::size_t> work) {
  std::vector<std::size_t> order(work.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return work[a] > work[b]; });
  return order;
}

// fn(0) .. fn(n - 1), computed on the pool and returned in index order as
// parallel_map does, for n = order.size(), the jobs started in the order
// `order` lists them (a permutation of 0 .. n - 1): each thread that comes
// free starts the next job of the list. A list of widely different costs
// given largest first then leaves no large job to start when the others are
// done, where the halves parallel_map hands out may hold the two largest
// jobs one after the other. A pool of one thread runs them in index order.
template <class Fn>
  requires std::invocable<const Fn&, std::size_t>
auto parallel_map_in_order(std::span<const std::size_t> order, const Fn& fn)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, std::size_t>>> {
  using T = std::remove_cvref_t<std::invoke_result_t<const Fn&, std::size_t>>;
  static_assert(!std::is_void_v<T>, "use parallel_for_index for jobs without results");
  detail::ResultSlots<T> results(order.size());
  detail::run_jobs_in_order(order, [&](std::size_t i) { results.put(i, std::invoke(fn, i)); });
  return std::move(results).take();
}

// fn(input) for every element of `inputs`, computed on the pool, in input
// order. The inputs must outlive the call (they do: it joins before it returns).
template <std::ranges::random_access_range R, class Fn>
  requires std::ranges::sized_range<R> &&
           std::invocable<const Fn&, std::ranges::range_reference_t<R>>
auto parallel_map(R&& inputs, const Fn& fn)
    -> std::vector<std::remove_cvref_t<
        std::invoke_result_t<const Fn&, std::ranges::range_reference_t<R>>>> {
  using T = std::remove_cvref_t<
      std::invoke_result_t<const Fn&, std::ranges::range_reference_t<R>>>;
  static_assert(!std::is_void_v<T>, "use parallel_for_index for jobs without results");
  const auto first = std::ranges::begin(inputs);
  const std::size_t count = static_cast<std::size_t>(std::ranges::size(inputs));
  detail::ResultSlots<T> results(count);
  detail::run_jobs(count, [&](std::size_t i) {
    results.put(i, std::invoke(fn, first[static_cast<std::ranges::range_difference_t<R>>(i)]));
  });
  return std::move(results).take();
}

// fn() on the calling thread, with the one difference that while the thread
// waits for pool jobs that fn started, it runs only jobs started within fn
// (however deeply), none of the other work queued on the pool. A thread that
// waits for a few short jobs of its own would otherwise take on a long job of
// the other half of a fork_join, say, and hold its own continuation that
// long after its jobs were done.
template <class Fn>
  requires std::invocable<const Fn&>
auto isolated(const Fn& fn) -> std::invoke_result_t<const Fn&> {
  using T = std::invoke_result_t<const Fn&>;
  if constexpr (std::is_void_v<T>) {
    detail::run_isolated([&](std::size_t) { std::invoke(fn); });
  } else {
    std::optional<T> out;
    detail::run_isolated([&](std::size_t) { out.emplace(std::invoke(fn)); });
    return std::move(*out);
  }
}

// Runs f() and g() as two jobs of one run. Both return a value (the result is
// the pair) or both return nothing.
template <class F, class G>
  requires std::invocable<const F&> && std::invocable<const G&>
auto fork_join(const F& f, const G& g) {
  using A = std::invoke_result_t<const F&>;
  using B = std::invoke_result_t<const G&>;
  static_assert(std::is_void_v<A> == std::is_void_v<B>,
                "fork_join needs both jobs to return a value, or neither");
  if constexpr (std::is_void_v<A>) {
    detail::run_jobs(2, [&](std::size_t i) {
      if (i == 0) {
        std::invoke(f);
      } else {
        std::invoke(g);
      }
    });
  } else {
    std::optional<std::remove_cvref_t<A>> a;
    std::optional<std::remove_cvref_t<B>> b;
    detail::run_jobs(2, [&](std::size_t i) {
      if (i == 0) {
        a.emplace(std::invoke(f));
      } else {
        b.emplace(std::invoke(g));
      }
    });
    return std::pair<std::remove_cvref_t<A>, std::remove_cvref_t<B>>(std::move(*a),
                                                                    std::move(*b));
  }
}

}  // namespace vantorel::kernel
