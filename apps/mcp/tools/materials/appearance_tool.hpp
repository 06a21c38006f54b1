#pragma once
// Colours and finishes of a part, one body or some faces of a body:
// display only, sent as one set_appearance part operation. What a colour
// text or a finish means is the desktop's; this tool checks ranges and
// passes the values on.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

struct AppearanceChange {
  base::json::Value operation;
  std::string summary;  // "Set the appearance of body b0"
};

// The operation and its summary line, or the refusal.
base::Result<AppearanceChange, control::ControlClientError> appearance_change(const SetAppearanceArgs& args);

asio::awaitable<CallOutcome> set_appearance_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
