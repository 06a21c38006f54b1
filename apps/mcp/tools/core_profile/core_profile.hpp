#pragma once
// The compact tool set for AI clients driven by small models: fifteen
// tools with short descriptions and small schemas laid over the full
// catalogue, each call passing through the core call wrapper. add_feature
// exists only here: apply_operations with one feature per call.
#include <string_view>
#include <vector>

#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

struct CoreTool {
  std::string_view name;
  std::string_view description;
  base::json::Value input_schema;
};

// The fifteen rows, in the order they are applied.
std::vector<CoreTool> core_profile_tools();

// Keeps only the core tools in `router` (adding add_feature beside
// apply_operations, on the same handler object), gives each its short
// description and compact schema, drops annotations, and wraps each
// handler. A row whose tool is missing is logged as an error and left out.
void apply_core_profile(ToolRouter& router, const ToolContext& context);

}  // namespace vantorel::apps::mcp::tools
