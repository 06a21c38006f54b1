#pragma once
// A stand-in window for the commands' tests: records events and exit
// requests, and can be told to refuse emits.
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/commands/base/app_handle.hpp"
#include "shell/commands/base/invocation.hpp"

namespace vantorel::shell::commands::testing {

// Thrown by exit_now; not a std::exception, so no command's guard takes it.
struct ExitCalled {
  int code;
};

class StandInApp : public AppHandle {
 public:
  base::Result<void, std::string> emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(lock_);
    if (refuse_emits) return base::Err(std::string("the window is gone"));
    events.emplace_back(std::string(event), std::move(payload));
    return {};
  }
  bool request_exit(int code) override {
    std::lock_guard lock(lock_);
    exit_requests.push_back(code);
    return loop_running;
  }
  [[noreturn]] void exit_now(int code) override { throw ExitCalled{code}; }
  base::Result<void, std::string> open_uri(std::string_view uri) override {
    std::lock_guard lock(lock_);
    opened.emplace_back(uri);
    if (refuse_links) return base::Err(std::string("no handler for mailto"));
    return {};
  }

  std::vector<std::pair<std::string, std::string>> events_copy() const {
    std::lock_guard lock(lock_);
    return events;
  }

  bool refuse_emits = false;
  bool refuse_links = false;
  std::vector<std::string> opened;
  bool loop_running = true;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<int> exit_requests;

 private:
  mutable std::mutex lock_;
};

// An invocation whose answer lands in `answer`.
struct Answer {
  bool done = false;
  bool ok = false;
  std::string json;
};
inline Invocation make_invocation(std::string name, base::json::Value payload, std::shared_ptr<Answer> answer) {
  return Invocation{std::move(name), Payload{std::move(payload)},
                    std::make_shared<Reply>([answer](bool ok, std::string json) {
                      answer->done = true;
                      answer->ok = ok;
                      answer->json = std::move(json);
                    })};
}

}  // namespace vantorel::shell::commands::testing
