#pragma once
// solve_sketch: a constrained sketch checked against a part's parameters
// before it is added; the desktop solves it and commits nothing, and the
// answer puts its solve report into one line of words.
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> solve_sketch_tool(ToolContext context, base::json::Value arguments);

// The texts of the string elements, in order; views into `items`.
std::vector<std::string_view> json_string_items(const base::json::Value::Array& items);

// "Fully constrained; 1 closed region(s)" and the like, from a solve reply.
std::string solve_summary(const base::json::Value& reply);

}  // namespace vantorel::apps::mcp::tools
