#pragma once
// check_design: the desktop's manufacturability check of one model for one
// process, answered as its report in JSON, rounded to four decimals, without
// the heat map and the run time, the issue list cut to max_issues, and the
// next step and the units added.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> check_design_tool(ToolContext context, base::json::Value arguments);

// The params of the check_design request, or the bad_request of the first
// argument value the tool refuses.
base::Result<base::json::Value, control::ControlClientError> check_design_params(const CheckDesignArgs& args);

// The answer text made of a reply.
std::string check_design_answer(base::json::Value reply, std::uint64_t max_issues);

}  // namespace vantorel::apps::mcp::tools
