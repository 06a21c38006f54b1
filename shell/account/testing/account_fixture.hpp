/*
 * Lets tests run the account code without a real credential store, browser or window, and without
 * waiting. AuthState is given a MemoryStore and the AccountHost built by Recorder::host(), whose
 * callbacks write into the recorder for the test to read back. Store and recorder can be reached
 * from several threads, so each has its own mutex. The callbacks point to the recorder, which
 * therefore has to outlive every host made from it.
 */
#pragma once
// Stand-ins for the account tests: a credential store in memory and a
// host that records events, menu states and log lines, with clocks the
// test sets and sleeps that return at once (recording how long they were
// asked to wait).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/account/account_host.hpp"
#include "shell/account/auth_state.hpp"
#include "shell/account/credential_store.hpp"
#include "shell/account/http_client.hpp"

namespace vantorel::shell::account::testing {

// read, write and remove fail while unavailable is set, but text and set_text keep working, so a
// test can inspect or plant the stored text during an outage. The data is mutable because the
// overridden methods are const.
class MemoryStore final : public CredentialStore {
 public:
  base::Result<std::optional<std::string>, std::string> read() const override {
    std::lock_guard lock(lock_);
    if (unavailable) return base::Err(std::string("credential store unavailable: no bus"));
    // An empty optional means that nothing is saved, which is not a failure.
    return text_;
  }
  base::Result<void, std::string> write(std::string_view t) const override {
    std::lock_guard lock(lock_);
    if (unavailable) return base::Err(std::string("credential store unavailable: no bus"));
    text_ = std::string(t);
    // Counts only writes that succeed through the interface; a text planted with set_text is not
    // counted.
    ++writes_;
    return {};
  }
  base::Result<void, std::string> remove() const override {
    std::lock_guard lock(lock_);
    if (unavailable) return base::Err(std::string("credential store unavailable: no bus"));
    text_.reset();
    return {};
  }
  std::optional<std::string> text() const {
    std::lock_guard lock(lock_);
    return text_;
  }
  void set_text(std::optional<std::string> t) {
    std::lock_guard lock(lock_);
    text_ = std::move(t);
  }
  int writes() const {
    std::lock_guard lock(lock_);
    return writes_;
  }
  std::atomic<bool> unavailable{false};

 private:
  mutable std::mutex lock_;
  mutable std::optional<std::string> text_;
  mutable int writes_ = 0;
};

struct Recorder {
  struct Event {
    std::string name;
    std::string payload;
  };
  // The callbacks hold this while they touch the plain members; unix_now is atomic and does
  // without it.
  mutable std::mutex lock;
  std::condition_variable cv;
  std::vector<Event> events;
  std::vector<std::string> lines;
  std::map<std::string, bool> menu;
  std::vector<std::string> opened;
  std::vector<std::uint64_t> sleeps;  // seconds asked
  int focused = 0;
  int signed_in_hooks = 0;
  std::atomic<std::uint64_t> unix_now{1'000'000};
  std::chrono::steady_clock::time_point monotonic{std::chrono::steady_clock::time_point{} + std::chrono::hours(1)};
  // Sleeps answered before the watcher or loop is told to stop (-1: never).
  int sleeps_before_stop = -1;
  bool browser_fails = false;

  std::vector<Event> events_named(std::string_view name) const {
    std::lock_guard g(lock);
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  std::vector<std::string> log() const {
    std::lock_guard g(lock);
    return lines;
  }
  bool logged(std::string_view line) const {
    std::lock_guard g(lock);
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  std::vector<std::uint64_t> slept() const {
    std::lock_guard g(lock);
    return sleeps;
  }

  AccountHost host() {
    AccountHost h;
    h.emit = [this](std::string_view name, std::string payload) -> base::Result<void, std::string> {
      {
        std::lock_guard g(lock);
        events.push_back({std::string(name), std::move(payload)});
      }
      // Notified after the inner block has released the lock, so a woken waiter can take it at
      // once.
      cv.notify_all();
      return {};
    };
    h.set_menu_item_enabled = [this](std::string_view id, bool enabled) {
      std::lock_guard g(lock);
      menu[std::string(id)] = enabled;
    };
    h.focus_main_window = [this] {
      std::lock_guard g(lock);
      ++focused;
    };
    h.open_browser = [this](std::string_view url) -> base::Result<void, std::string> {
      std::lock_guard g(lock);
      if (browser_fails) return base::Err(std::string("no handler"));
      opened.emplace_back(url);
      return {};
    };
    h.signed_in = [this] {
      std::lock_guard g(lock);
      ++signed_in_hooks;
    };
    // The task runs on the caller's thread and has finished when spawn returns. The caller must
    // not hold the recorder's lock, since a task such as signed_in takes it and the mutex is not
    // recursive.
    h.spawn = [](std::function<void()> task) { task(); };
    h.log = [this](std::string_view line) {
      std::lock_guard g(lock);
      lines.emplace_back(line);
    };
    h.unix_now = [this] { return unix_now.load(); };
    h.monotonic_now = [this] {
      std::lock_guard g(lock);
      return monotonic;
    };
    h.sleep = [this](std::chrono::seconds d, StopSignal& stop) {
      std::unique_lock g(lock);
      sleeps.push_back(static_cast<std::uint64_t>(d.count()));
      // The refused sleep is recorded too. With sleeps_before_stop at 2, the first two calls see
      // sizes 1 and 2 and go on, and the third sees 3 > 2 and returns false; 0 refuses the very
      // first.
      if (sleeps_before_stop >= 0 && static_cast<int>(sleeps.size()) > sleeps_before_stop) return false;
      // The lock is dropped before the stop signal is asked, so other threads can use the recorder
      // meanwhile.
      g.unlock();
      return !stop.stopped();
    };
    return h;
  }
};

inline std::shared_ptr<HttpClient> quick_client() {
  HttpClientOptions options;
  options.user_agent = "Vantorel/0.5.2";
  options.total_timeout = std::chrono::milliseconds(5'000);
  options.connect_timeout = std::chrono::milliseconds(2'000);
  return new_http_client(options);
}

// A token answer of the service: both tokens, expires_in and a user.
inline std::string token_answer(const std::string& access, const std::string& refresh, int expires_in = 3600,
                                bool with_user = true) {
  // The tokens are pasted in without JSON escaping, so they must not hold quotes or backslashes.
  // The answer carries expires_in and no expires_at, so the expiry depends on the time given to
  // its reader: at 1,000,000 the default gives 1,003,600.
  std::string body = R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
                     R"(","expires_in":)" + std::to_string(expires_in);
  if (with_user) body += R"(,"user":{"id":"u1","email":"a@b.c","user_metadata":{"full_name":"Ada"}})";
  return body + "}";
}

}  // namespace vantorel::shell::account::testing
