#pragma once
// The runtime's insides, for the commands that await work with Asio
// coroutines. Included only by shell/commands sources.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/commands/base/runtime.hpp"

namespace vantorel::shell::commands {

// Threads for blocking work: one more is started whenever a job arrives and
// no idle thread is left to take it (up to kMaxThreads); a thread idle for
// kIdleExit ends.
class BlockingPool {
 public:
  static constexpr std::size_t kMaxThreads = 512;
  static constexpr std::chrono::seconds kIdleExit{10};

  ~BlockingPool();
  void post(std::function<void()> job);
  void shutdown();
  std::size_t thread_count() const;
  std::size_t idle_count() const;

 private:
  void loop();
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

struct Runtime::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<std::thread> workers;
  BlockingPool blocking;
  std::atomic<bool> stopping{false};
};

}  // namespace vantorel::shell::commands
