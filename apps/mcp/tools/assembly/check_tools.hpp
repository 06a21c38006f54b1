#pragma once
// Read-only assembly checks: which components clash, and which mate types
// fit two references. The desktop computes; the answer is a header line and
// its whole reply.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> check_interference_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> mate_options_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
