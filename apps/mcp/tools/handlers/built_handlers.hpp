#pragma once
// The handlers of the tools this build carries, by tool name, for the
// catalogue to put into their routes in place of the not-available answer.
#include <optional>
#include <string_view>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

std::optional<ToolHandler> built_tool_handler(std::string_view tool, const ToolContext& context);

}  // namespace vantorel::apps::mcp::tools
