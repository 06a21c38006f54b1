#pragma once
// An assembly's bill of materials, as the desktop builds it, with its
// numbers rounded and its units stated.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> assembly_bom_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
