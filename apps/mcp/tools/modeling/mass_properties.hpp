#pragma once
// mass_properties: the kernel's exact volume, area, centre of mass and
// box of a model or one body, with the mass from the assigned materials or
// from a density the caller gives. The tool itself only converts units.
#include <asio/awaitable.hpp>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"

namespace vantorel::apps::mcp::tools {

asio::awaitable<CallOutcome> mass_properties_tool(ToolContext context, base::json::Value arguments);

// The answer object built from the reply (before rounding); `density` is
// the accepted override, none for the materials' mass.
base::json::Value mass_properties_answer(const std::string& model_id, const std::optional<std::string>& body_id,
                                         std::optional<double> density, const base::json::Value& reply);

}  // namespace vantorel::apps::mcp::tools
