#pragma once
// Sketch entities projected from model edges follow the model: each is
// rebuilt from the edge of its body nearest to its recorded model point,
// projected orthogonally into the sketch plane, as the simplest entity that
// draws the projection (point, line, circle, arc or spline through the
// edge's samples).
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

// The entities with every projected one rebuilt, same length and order;
// each body's edges are listed at most once, and not at all when nothing
// is projected.
// Whether any entity carries a projected origin (only those are projected).
bool has_projected_entities(const std::vector<part::SketchEntity>& entities);

base::Result<std::vector<part::SketchEntity>, std::string> project_model_edges(
    const KernelOperations& kernel, const std::vector<BodyEntry>& bodies, const SketchFrame& plane,
    const std::vector<part::SketchEntity>& entities);

}  // namespace vantorel::core::regen
