#pragma once
// The compact form of a surface-analysis reply that the AI reader gets:
// the reply's header, the worst failing edges, the notable faces and one
// example issue per group, each list cut to `max_listed` with a count of
// what was left out, and every float rounded to five significant digits.
// The full reply (thousands of entries) is only read: the lists are sorted
// as pointers into it and only the listed entries are copied.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// How many entries of a face's ripples, singularities and knot jumps the
// compact result keeps.
inline constexpr std::size_t kListedPerFace = 5;

base::json::Value compact_surface_result(const base::json::Value& reply, std::uint64_t max_listed,
                                         const std::optional<std::string>& report_path);

// Every float at any depth becomes round(v * 10^(4-k)) / 10^(4-k) with
// k = floor(log10 |v|); zeros, non-finite values and results that are not
// finite stay as they were. Integers never change.
void round_significant(base::json::Value& value);

}  // namespace vantorel::apps::mcp::tools
