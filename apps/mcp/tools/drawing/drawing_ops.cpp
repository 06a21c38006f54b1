/*
 * Checks a batch of drawing operations and words the first reason to refuse it. The whole batch is
 * judged before its elements, so 201 operations are refused for their number even if the first is
 * misnamed.
 */
#include "apps/mcp/tools/drawing/drawing_ops.hpp"

#include <algorithm>

namespace vantorel::apps::mcp::tools {

std::optional<std::string> drawing_operations_refusal(const base::json::Value& operations) {
  if (!operations.is_array()) return std::string("`operations` must be an array of operation objects");
  const base::json::Value::Array& ops = operations.as_array();
  if (ops.empty()) return std::string("`operations` is empty");
  if (ops.size() > kMaxDrawingOps) {
    return "at most " + std::to_string(kMaxDrawingOps) + " operations per batch (got " + std::to_string(ops.size()) + ")";
  }
  // Stops at the first faulty element and names its zero-based index.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const base::json::Value* op = ops[i].is_object() ? ops[i].find("op") : nullptr;
    if (op == nullptr || !op->is_string()) return "operations[" + std::to_string(i) + "] needs a string `op`";
    const std::string& name = op->as_string();
    // The comparison is exact and case-sensitive: "Add_View" does not match "add_view".
    if (std::find(kDrawingOpNames.begin(), kDrawingOpNames.end(), name) != kDrawingOpNames.end()) continue;
    std::string message = "operations[" + std::to_string(i) + "]: unknown op \"" + name + "\"; use one of ";
    for (std::size_t k = 0; k < kDrawingOpNames.size(); ++k) {
      if (k > 0) message += ", ";
      message += kDrawingOpNames[k];
    }
    return message;
  }
  return std::nullopt;
}

}  // namespace vantorel::apps::mcp::tools
