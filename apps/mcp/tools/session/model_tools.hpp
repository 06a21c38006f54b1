#pragma once
// Listing and closing the desktop's open models.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> list_models_tool(ToolContext context, base::json::Value arguments);
// Closing discards unsaved changes, as the tool's description warns.
asio::awaitable<CallOutcome> close_model_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
