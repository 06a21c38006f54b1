#pragma once
// The catalogue of part operations as the JSON Schema of the
// `operations` argument of apply_operations: the fifteen op names and the
// members operations use, each with one line for an AI reader. It guides;
// the tool's own checks and the desktop decide what passes.
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

base::json::Value operations_schema();

}  // namespace vantorel::apps::mcp::tools
