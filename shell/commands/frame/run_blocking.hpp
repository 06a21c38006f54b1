#pragma once
// run_blocking: the one way a command hands document work to the runtime's
// blocking pool. The waiting side is a continuation, not a blocked thread:
// the job runs on a blocking-pool thread and `then` runs afterwards on a
// worker thread of the runtime, so a long regeneration never holds a worker.
//
// A job that ends without a result becomes an internal error whose text
// describes how the task ended: "worker failed: task <n> panicked with
// message \"<what>\"" (a std::exception), "worker failed: task <n> panicked"
// (anything else thrown, the kernel's Cancelled among them), "worker failed:
// task <n> was cancelled" (dropped unrun because the runtime is stopping).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "shell/commands/base/runtime.hpp"

namespace vantorel::shell::commands::frame {

template <class T>
using Outcome = base::Result<T, core::operation::OpError>;

// How a blocking task ended when it gave no result: "task <n> panicked",
// "task <n> panicked with message \"<what>\"" or "task <n> was cancelled".
struct TaskFailure {
  std::string text;
};

// The untyped core: runs `job` on the blocking pool, then `done` on a worker
// thread with none (the job returned) or how it failed. `done` runs exactly
// once, also when the runtime is stopping (then on the thread that drops the
// job). The job's captures are released before `done` runs.
void run_on_blocking_pool(Runtime& runtime, std::function<void()> job,
                          std::function<void(std::optional<TaskFailure>)> done);

// The internal error of a task that gave no result.
core::operation::OpError worker_failed(const TaskFailure& failure);

// Runs `body` on the blocking pool and hands its outcome, or the internal
// error of a task that gave none, to `then` on a worker thread. The second
// argument of `then` tells the task failure apart from the body's own error.
template <class T>
void run_blocking(Runtime& runtime, std::function<Outcome<T>()> body,
                  std::function<void(Outcome<T> outcome, bool task_failed)> then) {
  auto slot = std::make_shared<std::optional<Outcome<T>>>();
  run_on_blocking_pool(
      runtime, [slot, body = std::move(body)]() mutable { slot->emplace(body()); },
      [slot, then = std::move(then)](std::optional<TaskFailure> failure) {
        if (failure || !slot->has_value()) {
          then(base::Err(worker_failed(failure.value_or(TaskFailure{"task ended without a result"}))), true);
          return;
        }
        then(std::move(**slot), false);
      });
}

}  // namespace vantorel::shell::commands::frame
