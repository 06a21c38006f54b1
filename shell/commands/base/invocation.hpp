#pragma once
// One call of a page command: its name, its payload and the channel through
// which it is answered exactly once.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "base/json/value.hpp"

namespace vantorel::shell::commands {

// The named arguments: a JSON value (normally an object; members in camelCase)
// or raw bytes, which carry no named argument at all.
struct Payload {
  struct Bytes {
    std::string data;
  };
  std::variant<base::json::Value, Bytes> data;

  bool is_bytes() const { return std::holds_alternative<Bytes>(data); }
  // The member of a JSON object payload, or nullptr.
  const base::json::Value* member(std::string_view key) const;
};

// The answer channel. The sink gets (ok, JSON text of the value) once; later
// answers are ignored. A reply released unanswered rejects with the internal
// error body, so the page never waits for an answer that cannot come.
class Reply {
 public:
  using Sink = std::function<void(bool ok, std::string json_text)>;
  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void resolve(std::string json_text) { answer(true, std::move(json_text)); }
  void reject(std::string json_text) { answer(false, std::move(json_text)); }
  bool answered() const;

 private:
  void answer(bool ok, std::string json_text);
  mutable std::mutex lock_;
  Sink sink_;  // emptied by the first answer
};

struct Invocation {
  std::string name;
  Payload payload;
  std::shared_ptr<Reply> reply;
};

}  // namespace vantorel::shell::commands
