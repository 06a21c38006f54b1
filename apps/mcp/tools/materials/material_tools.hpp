#pragma once
// Assigning a library or custom material to a part, a body or an assembly
// component, and searching the desktop's material library.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// A material argument after its test: the value sent and the label the
// answer names it by.
struct AcceptedMaterial {
  base::json::Value value;
  std::string label;
};
// null, a library id or name (trimmed), or a custom {name, density, ...}
// with a density in (0, 30] g/cm³; else the refusal.
base::Result<AcceptedMaterial, control::ControlClientError> accept_material(const base::json::Value& material);

// The answer object of list_materials for one reply.
base::json::Value material_list(const base::json::Value& reply);

asio::awaitable<CallOutcome> set_material_tool(ToolContext context, base::json::Value arguments);
asio::awaitable<CallOutcome> list_materials_tool(ToolContext context, base::json::Value arguments);

}  // namespace vantorel::apps::mcp::tools
