#pragma once
// Runtime: the asynchronous runtime of the commands. A small pool of worker
// threads runs the command tasks; a blocking pool, which grows while every
// thread of it is busy, runs the document work those tasks hand over, so a
// long regeneration never holds a worker. Created on first use, it lives
// until shutdown (at process exit).
#include <cstddef>
#include <functional>
#include <memory>
#include <atomic>

namespace vantorel::shell::commands {

class Runtime {
 public:
  // The process-wide runtime, created on first use.
  static Runtime& global();

  explicit Runtime(std::size_t workers);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker thread. A task that throws is caught and logged
  // once; tasks answer their own invocations.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool. Jobs catch what they throw themselves.
  void spawn_blocking(std::function<void()> job);

  // Stops taking work, lets running work end and joins every thread.
  void shutdown();
  bool stopping() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantorel::shell::commands
