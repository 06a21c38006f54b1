#pragma once
// Steering the user's own view: what is selected, zoom to fit, the display
// mode, the camera, projection and section. Settings are checked and
// bounded here; the window applies them.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

inline constexpr std::uint32_t kMinZebraStripes = 4;
inline constexpr std::uint32_t kMaxZebraStripes = 96;
// The light share of a stripe period; outside this range a stripe vanishes.
inline constexpr double kMinZebraWidth = 0.1;
inline constexpr double kMaxZebraWidth = 0.9;

asio::awaitable<CallOutcome> get_selection_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> fit_view_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> set_display_mode_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> set_view_tool(ToolContext context, base::json::Value arguments);

// The params of each request, or the refusal; nothing is sent on a refusal.
base::Result<base::json::Value, control::ControlClientError> display_mode_params(const SetDisplayModeArgs& args);
base::Result<base::json::Value, control::ControlClientError> set_view_params(const SetViewArgs& args);

}  // namespace vantorel::apps::mcp::tools
