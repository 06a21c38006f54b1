#pragma once
// What the answers show of an assembly after an undo, redo or rebuild: a
// condensed copy of its document and regeneration report (components,
// mates paired with their definitions, solver result), measured numbers
// rounded. Pure; never fails.
#include <string>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

base::json::Value summarize_assembly_result(const base::json::Value& document, const base::json::Value& report);

// "<verb> on assembly <id>: now at revision <n>[; <broken mates>].\n<summary>\nCall
// render_views to see the restored state." The broken mates (error or
// conflicting): "mate m2 (concentric) broke: <message>", or "2 mates broke:
// m2 (concentric), m5 (distance)".
std::string format_regen_result(const std::string& model_id, const std::string& verb, const base::json::Value& reply);

}  // namespace vantorel::apps::mcp::tools
