#pragma once
#include <string>
#include <string_view>

namespace vantorel::apps::mcp::tools {

// The text lower-cased as a whole by the full Unicode mapping (root locale,
// so a final sigma and other context rules apply). Bytes that are not UTF-8
// become U+FFFD first.
std::string lower_case_text(std::string_view text);

}  // namespace vantorel::apps::mcp::tools
