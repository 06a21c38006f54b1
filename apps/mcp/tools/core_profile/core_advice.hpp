#pragma once
// The repair hint the compact tool set adds to a failed call, so that a
// small model changes its call instead of repeating it: a reminder of what
// a model id is when the error says a model was not found, and a correct
// example call of the same tool.
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"

namespace vantorel::apps::mcp::tools {

// The strings of every text item, in item order, joined by "\n".
std::string result_text(const control::ToolResult& result);

// The result with at most one more text item at the end (the model-id
// reminder and/or "\nCorrect input: <example>"); its error flag and other
// items stay.
control::ToolResult append_core_advice(std::string_view tool, control::ToolResult result);

}  // namespace vantorel::apps::mcp::tools
