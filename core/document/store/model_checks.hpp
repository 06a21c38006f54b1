#pragma once
// The design check and the surface analysis of an open model: the model is
// found and its bodies copied under the store's locks, then checked without
// any lock held.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/check/design/entry.hpp"
#include "core/check/surface/analysis.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Parts and imported models; a drawing is "model '<id>' is a drawing; check
// its source part instead", an assembly is unsupported with a hint. The
// parameters are judged before the model is looked up.
base::Result<check::CheckReport, operation::OpError> check_design(const ModelStore& store, const std::string& model_id,
                                                                  const check::CheckRequest& request);

base::Result<check::SurfaceAnalysisReport, operation::OpError> analyze_surfaces(const ModelStore& store,
                                                                               const std::string& model_id,
                                                                               const check::AnalyzeOptions& options);

// The bodies of a part or imported model as the curvature displays read
// them (meshes decoded, exact bodies where the kernel has them), filtered
// by body id; the same refusals as analyze_surfaces.
base::Result<check::SurfaceAnalysisContext, operation::OpError> surface_analysis_context(
    const ModelStore& store, const std::string& model_id, const std::optional<std::vector<std::string>>& filter);

}  // namespace vantorel::core::document
