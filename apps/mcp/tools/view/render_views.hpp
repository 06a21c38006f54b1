#pragma once
// Rendered views: up to eight standard or custom views of the scene as
// images. The arguments are checked and bounded here; the rendering is the
// desktop's.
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

inline constexpr std::size_t kMaxViewsPerCall = 8;
inline constexpr std::uint32_t kMinImageSide = 64;
inline constexpr std::uint32_t kMaxImageSide = 2048;

// The request params, or the refusal; nothing is sent on a refusal.
base::Result<base::json::Value, control::ControlClientError> render_views_params(const RenderViewsArgs& args);

asio::awaitable<CallOutcome> render_views_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
