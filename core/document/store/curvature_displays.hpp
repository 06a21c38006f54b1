#pragma once
// The curvature displays of one body of an open part or imported model:
// combs along its edges and a per-vertex curvature field. Both use the
// kernel's exact body where there is one and fall back to the display mesh
// otherwise (mesh-only bodies, or a kernel that cannot evaluate). Only
// reads: the bodies are copied under the store's locks, the curvature is
// computed without one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/check/surface/curvature.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// One comb per requested edge id, in request order, of `body_id` or else the
// model's first body. Edge ids are the display mesh's: the kernel numbers
// the edges of an exact body in the same order its tessellation writes them.
// `samples` is clamped to 2 … 2000 (64 when absent) on exact bodies; a mesh
// comb has one entry per edge point. Nothing partial on failure.
base::Result<std::vector<check::EdgeCurvatureComb>, operation::OpError> curvature_combs(
    const ModelStore& store, const std::string& model_id, const std::vector<std::uint32_t>& edge_ids,
    std::optional<std::uint64_t> samples, const std::optional<std::string>& body_id);

// The field of `kind_word` ("gaussian", "mean", "max", "min", "maxAbs" or
// "max_abs"), judged before the model is looked up.
base::Result<check::CurvatureField, operation::OpError> curvature_field(const ModelStore& store,
                                                                       const std::string& model_id,
                                                                       const std::string& body_id,
                                                                       const std::string& kind_word);

}  // namespace vantorel::core::document
