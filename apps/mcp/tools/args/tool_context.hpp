#pragma once
// What every tool handler is built with: the process's one control client
// and the profile the server was started with. Copied into each call's
// task, so a call never refers to its handler object while it waits.
#include <memory>

#include "apps/mcp/control/client.hpp"

namespace vantorel::apps::mcp::tools {

struct ToolContext {
  std::shared_ptr<control::ControlClient> control;
  // The compact profile words a few next-step lines differently.
  bool core_profile = false;
};

}  // namespace vantorel::apps::mcp::tools
