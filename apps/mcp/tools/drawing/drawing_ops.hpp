#pragma once
// The names of the drawing operations and the shape check of a batch: the
// MCP side reads no operation's content (the desktop's drawing reader
// does), it only keeps empty, oversized and misnamed batches from reaching
// the desktop.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The order of the published enumeration and of the unknown-op message.
inline constexpr std::array<std::string_view, 19> kDrawingOpNames = {
    "add_view",          "update_view",      "move_view",    "remove_view",       "add_dimension",
    "update_dimension",  "remove_dimension", "add_annotation", "update_annotation", "remove_annotation",
    "update_title_block", "update_sheet",    "auto_dimension", "rename_drawing",  "add_sheet",
    "remove_sheet",      "move_sheet",       "add_dimension_set", "auto_balloon"};

// The same bound the published schema states as maxItems.
inline constexpr std::size_t kMaxDrawingOps = 200;

// The refusal of a batch that is not 1 to 200 objects with a known "op";
// none when it may be sent.
std::optional<std::string> drawing_operations_refusal(const base::json::Value& operations);

}  // namespace vantorel::apps::mcp::tools
