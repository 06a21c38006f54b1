#pragma once
// The DXF tools: inspect a DXF file before importing it, and import one as
// a sketch feature. The desktop reads the file; these tools clean the path,
// check the options, send the request and pass the reply on with its
// numbers rounded.
#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> inspect_dxf_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> import_dxf_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
