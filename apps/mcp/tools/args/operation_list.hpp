#pragma once
// The forms an AI sends a batch of operations in (an array, the same array
// as JSON text, or one bare operation object) turned into one list.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

// The bound of one call's batch, the same as the published maxItems.
inline constexpr std::size_t kMaxOperationsPerCall = 200;

// What the refusals say that differs between the tools: the example batch
// of the not-a-list refusal and the advice after the over-limit count.
struct OperationListTexts {
  std::string_view example;
  std::string_view over_limit_advice;
};
inline constexpr OperationListTexts kPartOperationTexts{
    R"([{"op": "set_parameter", "name": "width", "value": 80}])", "split the work into smaller batches"};
inline constexpr OperationListTexts kAssemblyOperationTexts{
    R"([{"op": "add_component", "component": {"source": {"model": "m1"}}}])", "split the work"};

// The list, or the sentence refusing it.
base::Result<base::json::Value::Array, std::string> normalize_operations(
    base::json::Value operations, const OperationListTexts& texts = kPartOperationTexts);

}  // namespace vantorel::apps::mcp::tools
