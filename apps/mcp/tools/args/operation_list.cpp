#include "apps/mcp/tools/args/operation_list.hpp"

#include "apps/mcp/control/limits.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

std::string over_limit(std::size_t count, const OperationListTexts& texts) {
  return "at most " + std::to_string(kMaxOperationsPerCall) + " operations per call (got " + std::to_string(count) +
         "); " + std::string(texts.over_limit_advice);
}

}  // namespace

base::Result<json::Value::Array, std::string> normalize_operations(json::Value operations, const OperationListTexts& texts) {
  if (operations.is_string()) {
    // Counted before anything is built: a list over the bound is refused
    // whatever its size, and the parse below is bounded as a message is.
    if (const auto n = json::array_length(operations.as_string()); n && *n > kMaxOperationsPerCall) {
      return base::Err(over_limit(*n, texts));
    }
    auto parsed = json::parse_within(operations.as_string(), control::kMaxMessageBytes);
    if (!parsed) {
      return base::Err("`operations` must be a JSON array of operation objects (got a string that is not valid JSON: " +
                       parsed.error().text() + ")");
    }
    operations = std::move(parsed).value();
    // Text that parses to a text again is not parsed twice.
  }
  if (operations.is_array()) {
    json::Value::Array& list = operations.as_array();
    if (list.empty()) return base::Err(std::string("`operations` is empty; send at least one operation"));
    if (list.size() > kMaxOperationsPerCall) {
      return base::Err(over_limit(list.size(), texts));
    }
    return std::move(list);
  }
  if (operations.is_object() && operations.find("op") != nullptr) {
    json::Value::Array one;
    one.push_back(std::move(operations));
    return one;
  }
  return base::Err("`operations` must be an array of operation objects, e.g. " + std::string(texts.example));
}

}  // namespace vantorel::apps::mcp::tools
