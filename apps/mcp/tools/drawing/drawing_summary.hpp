#pragma once
// The compact description of a drawing that get_drawing, new_drawing and
// apply_drawing_operations answer with: identity and sheet, every view with
// its placement, scale, box and projected edges (at most 80 simple edges a
// view unless all are asked for), the hole circles seen along their axis,
// the dimensions with their resolved texts, and the sheets. Built from a
// reply of any shape; nothing here fails.
#include <string>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// At most three decimals, trailing zeros and point removed: 2, 2.5, 3.333.
std::string format_trimmed_number(double x);
// "2:1", "1:1", "1:2.5"; "?" for zero, negative or NaN.
std::string format_scale_ratio(double scale);

base::json::Value drawing_summary(const base::json::Value& reply, bool all_edges);

}  // namespace vantorel::apps::mcp::tools
