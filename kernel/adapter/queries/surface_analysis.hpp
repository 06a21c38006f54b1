#pragma once
// The raw measurements behind a body's surface-quality report: per selected
// face its curvature field, area, width, knot-line continuity and optionally
// its control net; per selected edge the two-sided continuity samples. Every
// face next to a sampled edge is analysed too. No tolerances, no verdicts.
//
// Face and edge indices are positions in the body's edge-face incidence;
// indices beyond the counts are left out without an error. The work runs
// under the guard with the label "surface analysis"; a raised cancel flag
// wins over whatever the work gave, a refused body included.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"

namespace vantorel::kernel::adapter {

// Larger requests are refused (kind 5) before any work.
inline constexpr std::uint64_t kMaxGridSize = 256;
inline constexpr std::uint64_t kMaxSamplesPerEdge = 65536;

// An absent list: 0 … count − 1; a given list: its entries below count, in
// their order, repeats kept.
std::vector<std::uint32_t> select_indices(const std::optional<std::vector<std::uint32_t>>& indices,
                                          std::uint64_t count);

KernelResult<api::SurfaceAnalysis> surface_analysis_operation(
    const api::ShapeHandle& body, const api::SurfaceAnalysisRequest& request);

}  // namespace vantorel::kernel::adapter
