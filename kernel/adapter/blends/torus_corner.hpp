#pragma once
// The exact corner where two rounds of one convexity run round a round of
// the other along its end: the top outline of an L prism rounded over its
// concave upright (or the foot of a boss over its convex one). Notation, as
// in the corner builder's frame, for a three-edge ring whose blends all
// have the fillet radius q:
//   a        the blend whose convexity the other two do not share, axis A
//            its ball centre line (origin O on it, unit direction k)
//   b, c     the other two blends, each square to A; K_b, K_c their ball
//            centres at their setback planes
//   R, h     the distance of K_b from A and its height along it, the same
//            for K_c
//   φ        the angle about A from K_b to K_c, k chosen so that it turns
//            positively
// The ball rolling from b's end to c's sweeps the torus of tube radius q
// about the circle of radius R at height h: b's end section revolved about
// A by φ. That holds only when every side of the hole lies on that torus,
// which is checked; the profile is placed so that the patch spans
// θ ∈ [π − φ/2, π + φ/2] of the revolution, clear of its seam.
#include <optional>
#include <vector>

#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/blends/corner_utils.hpp"
#include "kernel/adapter/blends/vertex_blend.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::blend {

// The torus patch, a point inside it and the outward normal there.
struct TorusCorner {
  geometry::Surface surface;
  Point3 probe;
  Vector3 outward;
};

// The torus that fills the hole bounded by `sides`, none when the corner is
// not of that kind (a chamfer, a curvature-continuous blend, a ring of more
// than three edges or an unblended one, or sides off the torus).
std::optional<TorusCorner> torus_corner(const BlendContext& context, const CornerFrame& frame,
                                        const std::vector<EdgeBlend>& edge_blends,
                                        const std::vector<HoleSide>& sides);

}  // namespace vantorel::kernel::adapter::blend
