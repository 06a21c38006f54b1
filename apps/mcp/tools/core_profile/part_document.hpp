#pragma once
// Reading a part's document and regeneration report before a change or to
// show it: one "get_document" request.
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"

namespace vantorel::apps::mcp::tools {

// The reply's result ({"document", "report", ...} for a part; an error
// whose message holds "is an assembly" for an assembly), or the error.
asio::awaitable<control::ReplyOutcome> fetch_part_document(ToolContext context, std::string model_id);

}  // namespace vantorel::apps::mcp::tools
