#include "apps/mcp/tools/args/operation_list.hpp"

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

base::Result<json::Value::Array, std::string> normalize_operations(json::Value operations, const OperationListTexts& texts) {
  if (operations.is_string()) {
    auto parsed = json::parse(operations.as_string());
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
      return base::Err("at most " + std::to_string(kMaxOperationsPerCall) + " operations per call (got " +
                       std::to_string(list.size()) + "); " + std::string(texts.over_limit_advice));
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
