#pragma once
// Runs coroutines of the control client on a two-thread runtime for tests,
// each on a strand of its own as the session runs requests.
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

namespace vantorel::apps::mcp::control::testing {

class Runtime {
 public:
  Runtime() : guard_(io_.get_executor()) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~Runtime() {
    guard_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // The outcome of a started coroutine (values need no default).
  template <class T>
  struct Pending {
    std::future<std::optional<T>> future;
    T get() { return std::move(*future.get()); }
  };

  // Starts `make()` (a function returning an awaitable) on a new strand.
  template <class F>
  auto start(F make) {
    using T = typename decltype(make())::value_type;
    auto wrapped = [make]() -> asio::awaitable<std::optional<T>> { co_return co_await make(); };
    return Pending<T>{asio::co_spawn(asio::make_strand(io_), wrapped, asio::use_future)};
  }
  template <class F>
  auto run(F make) {
    return start(std::move(make)).get();
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

}  // namespace vantorel::apps::mcp::control::testing
