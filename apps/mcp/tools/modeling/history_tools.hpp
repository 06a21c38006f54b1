#pragma once
// Undo, redo and rebuild: one changing command per call, sent after the
// model's current state was read, and answered with the restored state
// (or, after a failure, a note saying whether the model changed).
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> undo_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> redo_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> rebuild_part_tool(ToolContext context, base::json::Value arguments);

// The params with "requestId" set when a request id is given.
base::json::Value with_request_id(base::json::Value params, const std::optional<std::string>& request_id);

// "get_document", then `method` with `params`; an assembly (the document
// read answers "is an assembly") gets the command and the assembly text.
asio::awaitable<control::ToolResult> command_and_report(ToolContext context, std::string model_id,
                                                        base::json::Value params, std::string method,
                                                        std::string label);

}  // namespace vantorel::apps::mcp::tools
