#pragma once
// The one-request commands of undo, redo and rebuild for models that are
// not parts. They live in a file of their own: g++ 12 allocates the frame
// of a coroutine awaited from a coroutine of the same file with the plain
// operator new and frees it through asio's allocator, so no coroutine here
// awaits one defined beside it.
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The command sent to an assembly unchanged; the answer is the assembly's
// regeneration text.
asio::awaitable<control::ToolResult> assembly_command(ToolContext context, std::string model_id,
                                                      base::json::Value params, std::string method, std::string label);
asio::awaitable<control::ToolResult> rebuild_drawing(ToolContext context, std::string model_id);
asio::awaitable<control::ToolResult> rebuild_assembly(ToolContext context, std::string model_id,
                                                      std::optional<std::string> request_id);

}  // namespace vantorel::apps::mcp::tools
