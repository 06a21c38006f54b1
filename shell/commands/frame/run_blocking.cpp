#include "shell/commands/frame/run_blocking.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <exception>

#include "shell/commands/base/runtime_impl.hpp"

namespace vantorel::shell::commands::frame {

namespace {

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// Numbers the blocking tasks of the process for their failure texts.
std::atomic<std::uint64_t> next_task_number{1};

// One task's completion. The work guard keeps the runtime's workers running
// until `done` has run, so a shutdown lets an answer in flight reach its page.
struct Completion {
  WorkGuard work;
  std::function<void(std::optional<TaskFailure>)> done;

  void finish(std::optional<TaskFailure> failure) {
    auto executor = work.get_executor();
    asio::post(executor, [done = std::move(done), failure = std::move(failure), work = std::move(work)]() mutable {
      done(std::move(failure));
      work.reset();
    });
  }
};

// The job as the pool holds it. Released without having run (the pool
// refused it while stopping), it still completes: "was cancelled".
struct PoolJob {
  std::uint64_t number = 0;
  std::function<void()> job;
  std::unique_ptr<Completion> completion;

  ~PoolJob() {
    if (completion) completion->finish(TaskFailure{"task " + std::to_string(number) + " was cancelled"});
  }

  void run() {
    std::optional<TaskFailure> failure;
    const std::string task = "task " + std::to_string(number);
    // The shell's one catch-all: whatever a body throws (the kernel's
    // Cancelled derives from nothing) ends as this task's failure text
    // instead of taking the pool thread down.
    try {
      job();
    } catch (const std::exception& e) {
      failure = TaskFailure{task + " panicked with message \"" + e.what() + "\""};
    } catch (...) {
      failure = TaskFailure{task + " panicked"};
    }
    job = nullptr;
    std::unique_ptr<Completion> ending = std::move(completion);
    ending->finish(std::move(failure));
  }
};

}  // namespace

void run_on_blocking_pool(Runtime& runtime, std::function<void()> job,
                          std::function<void(std::optional<TaskFailure>)> done) {
  const std::uint64_t number = next_task_number.fetch_add(1);
  asio::io_context& io = runtime.impl().io;
  if (runtime.stopping() && io.stopped()) {
    // Nothing runs on the workers any more: answer here.
    job = nullptr;
    done(TaskFailure{"task " + std::to_string(number) + " was cancelled"});
    return;
  }
  auto pool_job = std::make_shared<PoolJob>();
  pool_job->number = number;
  pool_job->job = std::move(job);
  pool_job->completion = std::make_unique<Completion>(Completion{asio::make_work_guard(io), std::move(done)});
  runtime.spawn_blocking([pool_job = std::move(pool_job)] { pool_job->run(); });
}

core::operation::OpError worker_failed(const TaskFailure& failure) {
  return core::operation::OpError::make(core::operation::ErrorCode::kInternal, "worker failed: " + failure.text);
}

}  // namespace vantorel::shell::commands::frame
