#pragma once
// The one wording for a change that may still be running (a time-out) or
// that met another running change ("busy", "still_running"): the part,
// assembly and drawing edit tools all tell it the same way.
#include <optional>
#include <string>

#include "apps/mcp/control/errors.hpp"

namespace vantorel::apps::mcp::tools {

std::optional<std::string> still_running_message(const control::ControlClientError& error);

}  // namespace vantorel::apps::mcp::tools
