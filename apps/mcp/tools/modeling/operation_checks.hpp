#pragma once
// The shape checks of a part operation batch, made before anything is
// sent, so a malformed batch never reaches the desktop: each failure names
// the operation by index and op and shows a correct example.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

// The fifteen part operations, joined with ", ", in catalogue order.
std::string operation_list_text();

// The member's string when it is one with more than white space, else
// "<label>: missing `<key>`. Example: <example>" or
// "<label>: `<key>` must be a non-empty string. Example: <example>".
base::Result<std::string, std::string> require_string_field(const base::json::Value& op, std::string_view key,
                                                            std::string_view label, std::string_view example);

// The first failing check of operation `index`, or none.
std::optional<std::string> check_operation(const base::json::Value& op, std::size_t index);

}  // namespace vantorel::apps::mcp::tools
