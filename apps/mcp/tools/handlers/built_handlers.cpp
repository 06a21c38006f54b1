#include "apps/mcp/tools/handlers/built_handlers.hpp"

#include <array>

#include "apps/mcp/tools/assembly/bom_tool.hpp"
#include "apps/mcp/tools/assembly/check_tools.hpp"
#include "apps/mcp/tools/assembly/solve_tool.hpp"
#include "apps/mcp/tools/modeling/history_tools.hpp"
#include "apps/mcp/tools/modeling/part_tools.hpp"
#include "apps/mcp/tools/session/model_tools.hpp"
#include "apps/mcp/tools/view/render_views.hpp"
#include "apps/mcp/tools/view/set_selection.hpp"

namespace vantorel::apps::mcp::tools {

namespace {

using ToolBody = asio::awaitable<CallOutcome> (*)(ToolContext, base::json::Value);

struct BuiltTool {
  std::string_view name;
  ToolBody body;
};

constexpr std::array<BuiltTool, 16> kBuilt = {{
    {"new_part", &new_part_tool},
    {"get_part", &get_part_tool},
    {"apply_operations", &apply_operations_tool},
    {"set_parameters", &set_parameters_tool},
    {"save_part", &save_part_tool},
    {"undo", &undo_tool},
    {"redo", &redo_tool},
    {"rebuild_part", &rebuild_part_tool},
    {"list_models", &list_models_tool},
    {"close_model", &close_model_tool},
    {"render_views", &render_views_tool},
    {"set_selection", &set_selection_tool},
    {"check_interference", &check_interference_tool},
    {"mate_options", &mate_options_tool},
    {"assembly_bom", &assembly_bom_tool},
    {"solve_assembly", &solve_assembly_tool},
}};

}  // namespace

std::optional<ToolHandler> built_tool_handler(std::string_view tool, const ToolContext& context) {
  for (const BuiltTool& t : kBuilt) {
    if (t.name != tool) continue;
    // The context is copied into every call's task.
    return ToolHandler([context, body = t.body](base::json::Value arguments) {
      return body(context, std::move(arguments));
    });
  }
  return std::nullopt;
}

}  // namespace vantorel::apps::mcp::tools
