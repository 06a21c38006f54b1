#pragma once
// Solving an assembly's mates without committing, optionally while one
// component is dragged; the answer lists what would move and where.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// {"component", "transform"} of each entry of `transforms` whose
// "componentId" is one of `moved`, in order.
base::json::Value::Array moved_placements(const base::json::Value::Array& transforms,
                                          const std::vector<std::string>& moved);

asio::awaitable<CallOutcome> solve_assembly_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
