#pragma once
// Pointing the user at geometry: the window's selection replaced by the
// named bodies, faces, edges and vertices, or cleared.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

inline constexpr std::size_t kMaxSelectionItems = 500;

asio::awaitable<CallOutcome> set_selection_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
