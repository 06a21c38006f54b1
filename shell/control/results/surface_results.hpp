#pragma once
// The surface-analysis report as analyze_surfaces answers it: a value tree
// (objects print sorted by key), "revision" and an unset "required" written
// as null, samples and control nets only where the report holds them.
#include "base/json/value.hpp"
#include "core/check/surface/analysis.hpp"

namespace vantorel::shell::control {

// The layout version written as "schemaVersion".
inline constexpr unsigned kSurfaceAnalysisSchema = 1;

base::json::Value surface_analysis_json(const core::check::SurfaceAnalysisReport& report);

}  // namespace vantorel::shell::control
