#pragma once
// The third stage after the vertex pass: the edges that close blends across
// their ends. At an end face the blend's cross-section carried along it onto
// the face's plane (end cap); where two blends meet, the mitre between them;
// where three chamfers meet, the straight edges from each face's corner
// point to the apex; where three fillets meet, each fillet's arc on the ball
// and the ball's spherical patch. The cross-section is a straight line
// (chamfer), a quartic (curvature-continuous) or a circle arc (fillet).
#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

// Fills end_caps, mitre_edges, apex_edges, corner_arcs and
// ball_corner_faces; the first failure ends the construction.
base::Result<void, BlendError> build_end_caps(const BlendContext& context, BlendTables& tables);

}  // namespace vantorel::kernel::adapter::blend
