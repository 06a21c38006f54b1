#pragma once
// The summary of one open model as the answers show it: the record with
// its box completed, its warnings cut to 20, totals over its bodies and at
// most `max_bodies` body records (without their mesh paths), every float
// rounded to four decimals. Pure; never fails.
#include <cstddef>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

inline constexpr std::size_t kMaxListedWarnings = 20;
// The body records a model overview of one model shows.
inline constexpr std::size_t kModelInfoBodies = 100;

base::json::Value summarize_model(const base::json::Value& model, std::size_t max_bodies);
// Overviews: no body records, no "bodies", "bodiesOmitted" or "loadMs".
std::vector<base::json::Value> list_model_summaries(const base::json::Value::Array& models);

}  // namespace vantorel::apps::mcp::tools
