#pragma once
// Creating, reading and editing assemblies: an edit batch is checked here
// and applied by the desktop as one transaction or not at all.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> apply_assembly_operations_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> new_assembly_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> get_assembly_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
