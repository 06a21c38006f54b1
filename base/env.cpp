#include "base/env.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/utf8.hpp"

namespace vantorel::base {

bool env_switch(const char* name, EnvRule rule) {
  const char* value = std::getenv(name);
  switch (rule) {
    case EnvRule::kPresent:
      return value != nullptr;
    case EnvRule::kPresentUtf8:
      return value != nullptr && is_valid_utf8(value);
    case EnvRule::kEnabled:
      return value != nullptr && std::strcmp(value, "0") != 0;
    case EnvRule::kUnlessZero:
      return value == nullptr || std::strcmp(value, "0") != 0;
  }
  return false;
}

bool EnvSwitch::read_once() const {
  // One lock for all switches: it is taken only until each switch has been
  // read, and it makes late threads wait for the first reader's answer.
  static std::mutex first_read;
  const std::lock_guard<std::mutex> lock(first_read);
  int state = state_.load(std::memory_order_relaxed);
  if (state == kUnread) {
    state = env_switch(name_, rule_) ? kOn : kOff;
    state_.store(state, std::memory_order_release);
  }
  return state == kOn;
}

}  // namespace vantorel::base
