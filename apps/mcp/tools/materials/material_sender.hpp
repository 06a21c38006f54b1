#pragma once
// The one sender of changes to a part's look or material: one strict
// apply_operations batch (one failing operation rolls the batch back), and
// a short confirmation with the new revision and the part's bodies.
// A standard header first: asio decides how it allocates coroutine frames
// by what the standard library has declared, and every file must agree.
#include <cstddef>
#include <string>

#include <asio/awaitable.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/tool_context.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// `summary` is the first words of the answer ("Set the appearance of the
// part"); the model id goes out and into the answer as received.
asio::awaitable<control::ToolResult> apply_material_operations(ToolContext context, std::string model_id,
                                                               base::json::Value::Array operations,
                                                               std::string summary);

}  // namespace vantorel::apps::mcp::tools
