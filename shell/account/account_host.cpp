#include "shell/account/account_host.hpp"

#include <ctime>
#include <iostream>
#include <thread>

namespace vantorel::shell::account {

void StopSignal::stop() {
  {
    std::lock_guard lock(lock_);
    stopped_ = true;
  }
  cv_.notify_all();
}

bool StopSignal::stopped() const {
  std::lock_guard lock(lock_);
  return stopped_;
}

bool StopSignal::wait_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(lock_);
  return !cv_.wait_for(lock, duration, [&] { return stopped_; });
}

base::Result<void, std::string> AccountHost::send(std::string_view event, std::string payload) const {
  if (!emit) return base::Err(std::string("no window"));
  return emit(event, std::move(payload));
}

void AccountHost::set_menu(std::string_view id, bool enabled) const {
  if (set_menu_item_enabled) set_menu_item_enabled(id, enabled);
}

void AccountHost::focus() const {
  if (focus_main_window) focus_main_window();
}

base::Result<void, std::string> AccountHost::browse(std::string_view url) const {
  if (!open_browser) return base::Err(std::string("no browser is available"));
  return open_browser(url);
}

void AccountHost::run(std::function<void()> task) const {
  if (spawn) {
    spawn(std::move(task));
    return;
  }
  std::thread(std::move(task)).detach();
}

void AccountHost::write_log(std::string_view line) const {
  if (log) {
    log(line);
    return;
  }
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::cerr << line << '\n';
}

std::uint64_t AccountHost::now() const {
  if (unix_now) return unix_now();
  const std::time_t t = std::time(nullptr);
  return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

std::chrono::steady_clock::time_point AccountHost::monotonic() const {
  return monotonic_now ? monotonic_now() : std::chrono::steady_clock::now();
}

bool AccountHost::pause(std::chrono::seconds duration, StopSignal& stop) const {
  if (sleep) return sleep(duration, stop);
  return stop.wait_for(duration);
}

}  // namespace vantorel::shell::account
