#pragma once
// What the account and version services need of the running program,
// handed in as callables so that the services know no window: events to
// the page, the account items of the native menu, the main window, the
// browser, pool threads, the log, clocks and sleeps. Every member may be
// left empty; then the stated default applies (tests fill in their own).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::account {

// A stop request that ends a wait early: the watcher and the periodic
// version check sleep on one, so stopping them never waits out a pause.
class StopSignal {
 public:
  void stop();
  bool stopped() const;
  // Waits `duration` or until stopped; false when stopped.
  bool wait_for(std::chrono::milliseconds duration);

 private:
  mutable std::mutex lock_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

struct AccountHost {
  // An event to the page; the error is why it could not be sent. Empty:
  // "no window".
  std::function<base::Result<void, std::string>(std::string_view event, std::string payload)> emit;
  // sign_in, sign_out, check_updates. Empty: no menu.
  std::function<void(std::string_view id, bool enabled)> set_menu_item_enabled;
  // Un-minimises, shows and focuses the main window. Empty: nothing.
  std::function<void()> focus_main_window;
  // Opens an address in the system browser. Empty: refused.
  std::function<base::Result<void, std::string>(std::string_view url)> open_browser;
  // Runs after each completed sign-in, as a task of its own (the profile
  // check-in). Empty: nothing.
  std::function<void()> signed_in;
  // Runs a task on a pool thread. Empty: a thread of its own.
  std::function<void(std::function<void()>)> spawn;
  // One log line, without its line break. Empty: standard error.
  std::function<void(std::string_view line)> log;
  // Seconds since 1970. Empty: the system clock.
  std::function<std::uint64_t()> unix_now;
  // Empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
  // Sleeps the watcher and the loops; false when `stop` ended it early.
  // Empty: stop.wait_for(duration).
  std::function<bool(std::chrono::seconds duration, StopSignal& stop)> sleep;

  // The members with their defaults applied.
  base::Result<void, std::string> send(std::string_view event, std::string payload) const;
  void set_menu(std::string_view id, bool enabled) const;
  void focus() const;
  base::Result<void, std::string> browse(std::string_view url) const;
  void run(std::function<void()> task) const;
  void write_log(std::string_view line) const;
  std::uint64_t now() const;
  std::chrono::steady_clock::time_point monotonic() const;
  bool pause(std::chrono::seconds duration, StopSignal& stop) const;
};

}  // namespace vantorel::shell::account
