#pragma once
// Plane references into frames: a base plane, a planar face of a body, an
// earlier plane feature, or an explicit origin and normal, each shiftable
// along its normal. Sketches, plane features, mirrors, tool placements and
// reference images all name their planes this way.
#include <string>

#include "base/result.hpp"
#include "core/part/values/plane_ref.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/targets/face_selection.hpp"

namespace vantorel::core::regen {

// The frame of the plane, or the sentence of the first problem. The context
// is only read.
base::Result<SketchFrame, std::string> resolve_sketch_plane(const RegenContext& context, const part::PlaneRef& plane);

// The part's face selector resolution in the form face-editing features
// take it.
FaceSelectorResolver part_face_selector_resolver();

}  // namespace vantorel::core::regen
