#pragma once
// Resolving an EdgeSelector against one body's edge listing: the filters
// (parallel, type, plane, radius) keep edges, `near` points and `ids` pick
// among the kept ones, `all` alone keeps every edge. Everything it reads is
// in the listing, so no kernel call is made. The answer is strictly
// ascending edge ids.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/features/edge_selector.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::core::regen {

base::Result<std::vector<std::uint32_t>, std::string> resolve_edge_selector(
    const part::EdgeSelector& selector, std::span<const kernel::api::ListedEdge> edges,
    const kernel::api::BoundingBox& box, const part::ParameterScope& scope);

}  // namespace vantorel::core::regen
