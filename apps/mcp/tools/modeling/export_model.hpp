#pragma once
// export_model: an open model written as STEP, STL, 3MF or OBJ, or one
// sketch of a part as a 2-D DXF. The format is settled from the argument
// and the path's extension before anything is sent; the desktop writes the
// file and reports its path, size and warnings.
#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> export_model_tool(ToolContext context, base::json::Value arguments);

// "512 bytes", "1.2 KB", "1024.0 KB", "1.0 MB".
std::string file_size_text(std::uint64_t bytes);

}  // namespace vantorel::apps::mcp::tools
