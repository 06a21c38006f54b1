#pragma once
// The session tools: whether the desktop runs and what it holds, opening a
// file in its window, following or cancelling a change that outlived its
// call, and one model's full summary. The desktop owns every running
// change; these tools only pass operation and request ids through.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The longest wait one operation_status call asks the desktop for.
inline constexpr double kMaxOperationWaitSeconds = 120.0;

asio::awaitable<CallOutcome> vantorel_status_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> open_step_file_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> operation_status_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> get_model_info_tool(ToolContext context, base::json::Value arguments);

// The operation id a still_running message names: the run of ASCII
// letters, digits, "-" and "_" right after the first "operation "; "?" when
// the message has none.
std::string operation_id_in_message(std::string_view message);

}  // namespace vantorel::apps::mcp::tools
