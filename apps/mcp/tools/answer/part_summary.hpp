#pragma once
// What the tools tell an AI reader about a part after reading or changing
// it: one summary object built from the part document and its regeneration
// report (names, revision, errors, one text line per parameter and feature,
// body totals and body summaries) and, given the report from before a
// change, the lines that say how the bodies changed. Pure functions on JSON
// values; nothing here fails.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// One body record of a reply in the compact form the answers show.
base::json::Value summarize_body(const base::json::Value& record);
// "{name} ({bodyId})" of each value whose "exact" is false, in order.
std::vector<std::string> mesh_only_body_labels(const base::json::Value::Array& bodies);
// The extents of a record's "bbox" (max - min per axis), or none.
std::optional<std::array<double, 3>> bbox_size(const base::json::Value& record);
// "60 x 40 x 12.5"
std::string format_size(const std::array<double, 3>& extent);
// Numbers rounded to four decimals, whole values without a point, never an
// exponent; other values as compact JSON.
std::string format_number(const base::json::Value& value);

base::json::Value format_part_summary(const base::json::Value& document, const base::json::Value& report,
                                      const base::json::Value* previous_report);

}  // namespace vantorel::apps::mcp::tools
