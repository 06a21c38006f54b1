#pragma once
// Diagnostic switches read from environment variables. Each rule exists in
// two forms: a free function that looks the variable up on every call, and
// an EnvSwitch that looks it up once, at its first get(), and keeps the
// answer for the life of the process:
//
//   constinit base::EnvSwitch kLadderTrace{"VANTOREL_LADDER_TRACE",
//                                          base::EnvRule::kPresent};
//   if (kLadderTrace.get()) ...
#include <atomic>

namespace vantorel::base {

enum class EnvRule {
  kPresent,      // set, with any value (the empty one included)
  kPresentUtf8,  // set, with a value that is valid UTF-8 (empty included)
  kEnabled,      // set, and the value is not exactly "0"
  kUnlessZero,   // on unless the value is exactly "0" (on when unset)
};

bool env_switch(const char* name, EnvRule rule);

inline bool env_present(const char* name) {
  return env_switch(name, EnvRule::kPresent);
}
inline bool env_present_utf8(const char* name) {
  return env_switch(name, EnvRule::kPresentUtf8);
}
inline bool env_enabled(const char* name) {
  return env_switch(name, EnvRule::kEnabled);
}
inline bool env_unless_zero(const char* name) {
  return env_switch(name, EnvRule::kUnlessZero);
}

// A switch read once per process. The first get() from any thread reads the
// environment while the others wait; later calls are one atomic load.
// Meant for objects of static storage duration (constinit works).
class EnvSwitch {
 public:
  constexpr EnvSwitch(const char* name, EnvRule rule) noexcept
      : name_(name), rule_(rule) {}
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

  bool get() const {
    const int state = state_.load(std::memory_order_acquire);
    return state == kUnread ? read_once() : state == kOn;
  }
  const char* name() const noexcept { return name_; }

 private:
  static constexpr int kUnread = 0;
  static constexpr int kOff = 1;
  static constexpr int kOn = 2;

  bool read_once() const;

  const char* name_;
  EnvRule rule_;
  mutable std::atomic<int> state_{kUnread};
};

}  // namespace vantorel::base
