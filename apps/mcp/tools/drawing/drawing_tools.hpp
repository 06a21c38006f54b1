#pragma once
// The drawing tools: read an open drawing, make one of an open model or a
// file, edit it as one checked transaction, and export it to PDF, DXF or
// SVG. The desktop makes every drawing decision; these tools check the
// arguments, send one request and summarize the reply.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> get_drawing_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> new_drawing_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> apply_drawing_operations_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> export_drawing_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
