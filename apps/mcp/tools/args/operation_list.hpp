#pragma once
// The forms an AI sends a batch of operations in (an array, the same array
// as JSON text, or one bare operation object) turned into one list.
#include <cstddef>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

// The bound of one call's batch, the same as the published maxItems.
inline constexpr std::size_t kMaxOperationsPerCall = 200;

// The list, or the sentence refusing it.
base::Result<base::json::Value::Array, std::string> normalize_operations(base::json::Value operations);

}  // namespace vantorel::apps::mcp::tools
