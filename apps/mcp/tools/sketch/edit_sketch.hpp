#pragma once
// edit_sketch: sketch edits (trim, offset, fillet, patterns ...) tried on a
// copy of a sketch, given as an object or named by its id in the part; the
// desktop edits and re-solves the copy and commits nothing.
#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> edit_sketch_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
