#pragma once
// analyze_surfaces: the desktop's surface-quality analysis of one part or
// imported model, answered as a short summary and a compact structured
// result, with the whole reply written to a report file when asked.
// Argument values are checked before the analysis is asked for; without a
// model id the model list is asked first.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> analyze_surfaces_tool(ToolContext context, base::json::Value arguments);

// The params of the analyze_surfaces request, or the bad_request of the
// first argument value the tool refuses.
base::Result<base::json::Value, control::ControlClientError> build_analyze_params(const AnalyzeSurfacesArgs& args,
                                                                                  const std::string& model_id);

// The answer text of a successful analysis: summary, separator, JSON.
std::string analyze_surfaces_answer(const base::json::Value& reply, std::uint64_t max_listed,
                                    const std::optional<std::string>& report_path);

}  // namespace vantorel::apps::mcp::tools
