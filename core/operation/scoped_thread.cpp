/*
 * Runs a function on a pthread of a chosen stack size and hands its exception to whoever joins,
 * and separately counts workers against a process-wide budget. The handle and the thread share one
 * heap-allocated State, which has to outlive the thread; for that reason destruction and move
 * assignment join first. The budget is bookkeeping through WorkerGrant: starting a thread does not
 * itself draw on it.
 */
#include "core/operation/scoped_thread.hpp"

#include <pthread.h>

#include <atomic>
#include <thread>
#include <utility>

namespace vantorel::core::operation {

// Held through a unique_ptr so that its address stays the same when the handle moves; the running
// thread keeps a raw pointer to it.
struct ScopedThread::State {
  std::function<void()> body;
  std::string name;
  std::exception_ptr crash;
  pthread_t thread{};
  bool joinable = false;
};

namespace {

thread_local std::string t_thread_name;

void* run_thread(void* raw) {
  auto* state = static_cast<ScopedThread::State*>(raw);
  if (!state->name.empty()) {
    t_thread_name = state->name;
    // pthread_setname_np refuses a name that is too long instead of cutting it, so it is shortened
    // first.
    const std::string os_name = state->name.substr(0, kThreadNameBytes);
    pthread_setname_np(pthread_self(), os_name.c_str());
  }
  try {
    state->body();
  } catch (...) {
    // An exception that left a thread's start function would end the process, so it is stored for
    // join.
    state->crash = std::current_exception();
  }
  return nullptr;
}

std::atomic<unsigned> g_live_workers{0};

}  // namespace

std::optional<ScopedThread> ScopedThread::start(std::function<void()> body, std::string_view name,
                                                std::size_t stack_bytes) {
  auto state = std::make_unique<State>();
  state->body = std::move(body);
  state->name = std::string(name);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  const bool sized = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
  // A refused stack size becomes -1, so both failures take the same exit below. The State is then
  // freed without its body having run.
  const int created = sized ? pthread_create(&state->thread, &attr, &run_thread, state.get()) : -1;
  pthread_attr_destroy(&attr);
  if (created != 0) return std::nullopt;
  state->joinable = true;
  return ScopedThread(std::move(state));
}

ScopedThread::ScopedThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScopedThread::ScopedThread(ScopedThread&& other) noexcept : state_(std::move(other.state_)) {}

ScopedThread& ScopedThread::operator=(ScopedThread&& other) noexcept {
  if (this != &other) {
    // Replacing state_ frees the old State, which a running thread would still be using.
    if (state_ && state_->joinable) join();
    state_ = std::move(other.state_);
  }
  return *this;
}

ScopedThread::~ScopedThread() {
  if (state_ && state_->joinable) join();
}

// A second join, or one on a moved-from handle, answers null at once. The crash is read only after
// pthread_join, when the thread has finished writing it.
std::exception_ptr ScopedThread::join() {
  if (!state_ || !state_->joinable) return nullptr;
  pthread_join(state_->thread, nullptr);
  state_->joinable = false;
  return std::exchange(state_->crash, nullptr);
}

std::string_view current_thread_name() { return t_thread_name; }

unsigned processor_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? kFallbackProcessorCount : n;
}

unsigned scoped_worker_limit() {
  static const unsigned limit = kWorkersPerProcessor * processor_count();
  return limit;
}

unsigned live_scoped_workers() { return g_live_workers.load(); }

WorkerGrant::WorkerGrant(unsigned wanted) : count_(0) {
  const unsigned limit = scoped_worker_limit();
  unsigned live = g_live_workers.load();
  for (;;) {
    // The comparison keeps the unsigned subtraction from wrapping. With limit 16, live 14 and
    // wanted 5, left is 2 and so take is 2.
    const unsigned left = live < limit ? limit - live : 0;
    const unsigned take = wanted < left ? wanted : left;
    if (take == 0) return;
    // On failure the exchange reloads live, and the share is worked out again from the new count,
    // so concurrent grants cannot together pass the limit.
    if (g_live_workers.compare_exchange_weak(live, live + take)) {
      count_ = take;
      return;
    }
  }
}

WorkerGrant::~WorkerGrant() {
  if (count_ != 0) g_live_workers.fetch_sub(count_);
}

}  // namespace vantorel::core::operation
