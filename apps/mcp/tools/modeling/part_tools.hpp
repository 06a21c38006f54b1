#pragma once
// The part-modeling tools: creating and reading parts, changing them
// through a checked batch or named parameter values. Each reads its
// arguments as the published schema describes them; misfit arguments are
// refused before anything is sent.
#include <map>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> new_part_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> get_part_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> apply_operations_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> set_parameters_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> save_part_tool(ToolContext context, base::json::Value arguments);

// "Set a = 1, b = \"w/2\"": the verdict label of a parameter batch.
std::string parameter_batch_label(const std::map<std::string, Expr>& values);

}  // namespace vantorel::apps::mcp::tools
