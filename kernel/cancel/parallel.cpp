#include "kernel/cancel/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::detail {
namespace {

// Lists of at most this many jobs per thread run a task for each job.
constexpr std::size_t kOwnTaskJobsPerThread = 64;

// Keeps the payload of the lowest-numbered job that unwound. Jobs that unwind
// are rare, so a lock here costs nothing on the normal path.
class FirstFailure {
 public:
  void record(std::size_t index, std::exception_ptr payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < index_) {
      index_ = index;
      payload_ = std::move(payload);
    }
  }

  // Called after every job has joined, on the caller's thread.
  void rethrow_if_any() const {
    if (payload_) std::rethrow_exception(payload_);
  }

 private:
  std::mutex mutex_;
  std::size_t index_ = std::numeric_limits<std::size_t>::max();
  std::exception_ptr payload_;
};

// One job on whichever thread the pool gives it. The scope ends before the
// catch clause runs, so the thread's slot is back to its earlier token on
// every path.
void run_one(std::size_t index, const std::optional<CancelToken>& token,
             IndexJobRef job, FirstFailure& failure) {
  try {
    CancelScope scope(token);
    if (token.has_value() && token->is_raised()) throw Cancelled{};
    job(index);
  } catch (...) {
    // Cancelled is not a std::exception; catch everything and carry it as is.
    failure.record(index, std::current_exception());
  }
}

}  // namespace

std::size_t pool_concurrency() {
  const int threads = tbb::this_task_arena::max_concurrency();
  return threads > 1 ? static_cast<std::size_t>(threads) : 1;
}

void run_jobs(std::size_t count, IndexJobRef job) {
  if (count == 0) return;
  const std::optional<CancelToken> token = current_cancel_token();
  FirstFailure failure;
  // No job lets an exception escape into the pool, so the pool never cancels
  // the rest of the run: every job is started, and all have joined when
  // parallel_for returns. A pool of one thread runs the jobs in order on the
  // calling thread.
  const int threads = tbb::this_task_arena::max_concurrency();
  if (threads <= 1) {
    for (std::size_t i = 0; i != count; ++i) run_one(i, token, job, failure);
  } else {
    const auto run_range = [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) run_one(i, token, job, failure);
    };
    const tbb::blocked_range<std::size_t> all(0, count);
    // A short list gets a task for each job: its jobs differ widely in cost
    // (a plate's top face with every hole among its plain sides), and handed
    // out in chunks two heavy neighbours ran one after the other on one
    // thread. A long list of small jobs is chunked, where a task each would
    // cost more than the jobs.
    if (count <= kOwnTaskJobsPerThread * static_cast<std::size_t>(threads)) {
      tbb::parallel_for(all, run_range, tbb::simple_partitioner());
    } else {
      tbb::parallel_for(all, run_range);
    }
  }
  failure.rethrow_if_any();
}

void run_isolated(IndexJobRef job) {
  tbb::this_task_arena::isolate([job] { job(0); });
}

void run_jobs_in_order(std::span<const std::size_t> order, IndexJobRef job) {
  const std::size_t count = order.size();
  if (count == 0) return;
  const std::optional<CancelToken> token = current_cancel_token();
  FirstFailure failure;
  const int threads = tbb::this_task_arena::max_concurrency();
  if (threads <= 1) {
    for (std::size_t i = 0; i != count; ++i) run_one(i, token, job, failure);
  } else {
    // A task per thread, each taking the next job of the list until none is
    // left; a task started late finds the list taken and ends.
    std::atomic<std::size_t> next = 0;
    const std::size_t takers = std::min(count, static_cast<std::size_t>(threads));
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, takers),
        [&](const tbb::blocked_range<std::size_t>&) {
          for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
               k = next.fetch_add(1, std::memory_order_relaxed))
            run_one(order[k], token, job, failure);
        },
        tbb::simple_partitioner());
  }
  failure.rethrow_if_any();
}

}  // namespace vantorel::kernel::detail
