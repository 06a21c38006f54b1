#include "shell/commands/base/runtime.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "shell/commands/base/runtime_impl.hpp"

namespace vantorel::shell::commands {

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::post(std::function<void()> job) {
  std::unique_lock lock(lock_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  // An idle thread that was woken counts as idle until it runs again and
  // takes its job: a job beyond one for each idle thread gets a thread of
  // its own, or it would wait behind whatever job the woken thread takes
  // first (a short status request behind a minute-long rebuild).
  if (jobs_.size() > idle_ && threads_ < kMaxThreads) {
    ++threads_;
    std::thread([this] { loop(); }).detach();
  } else {
    wake_.notify_one();
  }
}

void BlockingPool::loop() {
  std::unique_lock lock(lock_);
  for (;;) {
    if (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds is released before the thread may end
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const bool woke = wake_.wait_for(lock, kIdleExit, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!woke) break;
  }
  --threads_;
  ended_.notify_all();
}

void BlockingPool::shutdown() {
  std::unique_lock lock(lock_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [&] { return threads_ == 0; });
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(lock_);
  return threads_;
}

std::size_t BlockingPool::idle_count() const {
  std::lock_guard lock(lock_);
  return idle_;
}

Runtime& Runtime::global() {
  // Never destroyed: tasks may still run while static objects are torn down.
  static Runtime* runtime = new Runtime(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 16));
  return *runtime;
}

Runtime::Runtime(std::size_t workers) : impl_(std::make_unique<Impl>()) {
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
    impl_->workers.emplace_back([io = &impl_->io] { io->run(); });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
  if (impl_->stopping.load()) return;
  asio::post(impl_->io, [task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[vantorel] command task failed: %s\n", e.what());
    }
  });
}

void Runtime::spawn_blocking(std::function<void()> job) {
  if (impl_->stopping.load()) return;
  impl_->blocking.post(std::move(job));
}

void Runtime::shutdown() {
  if (impl_->stopping.exchange(true)) return;
  impl_->guard.reset();
  for (auto& t : impl_->workers) {
    if (t.joinable()) t.join();
  }
  impl_->blocking.shutdown();
}

bool Runtime::stopping() const { return impl_->stopping.load(); }

}  // namespace vantorel::shell::commands
