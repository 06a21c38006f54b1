#pragma once
// ControlClientRegistry: the admitted sessions in order of admission, for
// the page's "vantorel://control-clients" notice and control_info.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/json/value.hpp"
#include "shell/control/server/framing.hpp"

namespace vantorel::shell::control {

inline constexpr const char* kControlClientsEvent = "vantorel://control-clients";

struct ControlClientEntry {
  std::uint64_t session_id = 0;
  std::optional<AiClientInfo> ai_client;  // name trimmed and cut, none when empty
};

class ControlClientRegistry {
 public:
  // Ids start at 1 and are never reused in a process.
  std::uint64_t next_session_id() { return next_id_.fetch_add(1) + 1; }
  void add(ControlClientEntry entry);
  void remove(std::uint64_t session_id);
  std::size_t size() const;
  // {"clients": n, "names": [the names given, in admission order]}.
  base::json::Value clients_json() const;

 private:
  mutable std::mutex lock_;
  std::vector<ControlClientEntry> entries_;
  std::atomic<std::uint64_t> next_id_{0};
};

}  // namespace vantorel::shell::control
