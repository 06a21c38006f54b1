#pragma once
// The readable summary of a compact surface-analysis result: the heading,
// the continuity asked for (the `spec` argument), the continuity counts, the
// failing edges, the faces that are not smooth inside, the issue groups with
// one example each, the report line and the next step. Every member is read leniently: a missing or
// misfit one falls back to a fixed text or 0, so no result makes it fail.
#include <string>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

std::string surface_summary_text(const base::json::Value& compact);

// Four significant digits, trailing zeros dropped; scientific form (three
// decimals, "1.235e6") below 1e-4 and from 1e6 in magnitude.
std::string format_quantity(double x);

// "[x, y, z]" of a three-element array through format_quantity (a
// coordinate that is not a number is 0); "?" for anything else.
std::string format_point(const base::json::Value* point);

}  // namespace vantorel::apps::mcp::tools
