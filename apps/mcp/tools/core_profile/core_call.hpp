#pragma once
// The wrapper every call of the compact tool set passes through before it
// reaches the full tool: add_feature becomes a one-operation
// apply_operations call, add-feature operations are repaired, a part
// without a body is neither saved nor exported, unreadable arguments and
// other errors come back as error results with repair advice, and get_part
// answers without the whole document.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "apps/mcp/tools/router/router.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The handler that answers `tool` (a name of the compact set) through
// `full`, the handler the tool had before. Each wrapper holds its own
// share of `full`.
ToolHandler core_call_wrapper(std::string_view tool, std::shared_ptr<const ToolHandler> full, ToolContext context);

// {"model_id", flat or nested feature members, "after"} as the arguments
// {"model_id": id, "operations": [{"op": "add_feature", "feature": ...}]}.
base::json::Value rewrite_add_feature(base::json::Map arguments);

// "name = value" of one parameter record, none for any other element.
std::optional<std::string> parameter_line(const base::json::Value& parameter);

// The get_part answer with "document" dropped and its parameters listed as
// lines; a text that is not a JSON object comes back unchanged.
control::ToolResult compact_get_part_answer(control::ToolResult result);

}  // namespace vantorel::apps::mcp::tools
