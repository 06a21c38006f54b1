#pragma once
// The first stage after the vertex pass: where every blend's boundary line
// on each of its faces stops at each corner (corner points), the ball centre
// or chamfer apex of a three-blend corner, the ends of each blend on its two
// faces, and the straight contact edges from a blend's front end to its back
// end on each face.
#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

// Fills corner_points, corner_centres, blend_ends and contact_edges; the
// first failure ends the construction.
base::Result<void, BlendError> place_corner_points(const BlendContext& context,
                                                   BlendTables& tables);

}  // namespace vantorel::kernel::adapter::blend
