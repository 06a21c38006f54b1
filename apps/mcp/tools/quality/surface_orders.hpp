#pragma once
// Worst-first orders of a surface-analysis report's lists, as the compact
// answer shows them: issues by severity, faces by their defects, failing
// edges by the continuity they reached and then by how far they miss the
// next level. Each order reads only the record itself (a member of the
// wrong JSON type counts as missing) and is meant for std::stable_sort, so
// equal records keep the report's order.
#include <cstdint>
#include <tuple>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// 0 for severity "error", 1 for "warning", 2 for anything else.
unsigned severity_rank(const base::json::Value& issue);

// A sliver, a weak internal continuity ("none", "G0", "G1"), ripples or
// singular points.
bool face_has_issue(const base::json::Value& face);

// (clean, not weak, ripple count): defective faces first, weak ones first
// among them, then the most ripples.
std::tuple<unsigned, unsigned, std::uint64_t> face_sort_key(const base::json::Value& face);

// 3 for "G2", 2 for "G1", 1 for "G0", 0 for anything else.
unsigned edge_continuity_rank(const base::json::Value& edge);
// The measure that fails at the next level: curvature for G1 and G2
// edges, angle for G0 edges, gap otherwise; 0.0 when that one is missing.
double edge_worst_measure(const base::json::Value& edge);

bool severity_before(const base::json::Value& a, const base::json::Value& b);
bool face_before(const base::json::Value& a, const base::json::Value& b);
bool failing_edge_before(const base::json::Value& a, const base::json::Value& b);

}  // namespace vantorel::apps::mcp::tools
