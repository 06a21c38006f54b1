#pragma once
// What every tool handler is built with: the process's one control client
// and the profile the server was started with. Copied into each call's
// task, so a call never refers to its handler object while it waits.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "apps/mcp/control/client.hpp"

namespace vantorel::apps::mcp::tools {

// The model this session last worked on: the one named by its latest call
// that succeeded, forgotten when that call closed it. One per server, shared
// by every call's task; the calls run on several threads.
class SessionModel {
 public:
  void note(std::string model_id) {
    std::lock_guard lock(mutex_);
    model_id_ = std::move(model_id);
  }
  void forget(const std::string& model_id) {
    std::lock_guard lock(mutex_);
    if (model_id_ == model_id) model_id_.reset();
  }
  std::optional<std::string> current() const {
    std::lock_guard lock(mutex_);
    return model_id_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> model_id_;
};

struct ToolContext {
  std::shared_ptr<control::ControlClient> control;
  // The compact profile words a few next-step lines differently.
  bool core_profile = false;
  // Null where no calls are tracked (a tool run on its own).
  std::shared_ptr<SessionModel> session = nullptr;
};

}  // namespace vantorel::apps::mcp::tools
