#pragma once
// Fills the hole left where a corner vertex was cut away. The hole is a
// closed loop of sides (the corner's new face curves and the blend strips'
// cross-sections), each left in its own cross direction. Four unsplit sides
// give one four-sided patch. Otherwise every side is split at its midpoint
// P_i and n sector patches meet at an apex A above the centroid of the P_i
// along the summed normals N: sector i spans P_i, the hole corner between
// sides i and i+1, P_i+1 and A, with cubic spokes P_i → A shared by the two
// sectors beside them.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/corner_patch.hpp"

namespace vantorel::kernel::adapter::blend {

// One side of the hole in loop order: one edge, or the two halves of a side
// split at its midpoint; each walked in its own direction. Consecutive sides
// meet, the last one where the first begins.
struct HoleSide {
  CrossRule rule;
  std::vector<Edge> edges;
};

// Four edges forming a closed loop, and the patch's cubic surface.
struct CornerPatch {
  std::vector<Edge> edges;
  geometry::Surface surface;
};

// The patches in sector order, or the reason the hole cannot be filled.
// Only the sum of `normals` is read (and only when the sides are split).
base::Result<std::vector<CornerPatch>, std::string> build_vertex_blend(
    const std::vector<HoleSide>& sides, const std::vector<Vector3>& normals);

}  // namespace vantorel::kernel::adapter::blend
