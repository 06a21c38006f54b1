#pragma once
// Measuring entities or the user's selection, turning an imported model
// into an editable part, and listing the features recognized on a model.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> measure_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> convert_to_part_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> recognize_features_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
