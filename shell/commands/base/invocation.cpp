#include "shell/commands/base/invocation.hpp"

#include "shell/commands/base/error_bodies.hpp"

namespace vantorel::shell::commands {

const base::json::Value* Payload::member(std::string_view key) const {
  const auto* value = std::get_if<base::json::Value>(&data);
  return value == nullptr ? nullptr : value->find(key);
}

Reply::~Reply() {
  if (!sink_) return;
  // Nobody answered: a task that ended without answering must not leave the
  // page waiting forever.
  sink_(false, command_error_text(core::operation::OpError::make(
                   core::operation::ErrorCode::kInternal, "worker failed: the command ended without an answer")));
}

bool Reply::answered() const {
  std::lock_guard lock(lock_);
  return !sink_;
}

void Reply::answer(bool ok, std::string json_text) {
  Sink sink;
  {
    std::lock_guard lock(lock_);
    if (!sink_) return;
    sink = std::move(sink_);
    sink_ = nullptr;
  }
  sink(ok, std::move(json_text));
}

}  // namespace vantorel::shell::commands
