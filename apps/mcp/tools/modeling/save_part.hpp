#pragma once
// Saving an open model to its own document file, with the extension that
// fits the model (.vtpt or .vtasm for parts and assemblies, .vtdrw for
// drawings). The desktop program canonicalises and grants the path; the
// extension rule is this tool's share of that guard.
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

base::Result<std::string, control::ControlClientError> part_save_path(const std::string& path);
base::Result<std::string, control::ControlClientError> drawing_save_path(const std::string& path);

asio::awaitable<control::ToolResult> save_part(ToolContext context, SavePartArgs args);

}  // namespace vantorel::apps::mcp::tools
