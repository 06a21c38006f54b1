#pragma once
// The unit normal of a rational surface, kept defined at degenerate points
// (the poles of a NURBS sphere, the apex of a NURBS cone).
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// S_u × S_v normalised, in this order (callers apply face orientation).
// Where that product vanishes (squared length ≤ 1e-12), the normalised mean
// of the unit normals at (u ± 1e-4, v) and (u, v ± 1e-4), clamped to the
// knot ranges; offsets that the range cuts off and offsets that are still
// degenerate do not count. With none counting: (0, 0, 1). On that fallback
// a knot vector whose first knot exceeds its last (or either is NaN) stops
// with "min > max, or either was NaN. min = {lo:?}, max = {hi:?}", the u
// knots checked first; an empty one stops as KnotVec::front does.
Vector3 normal(const NurbsSurface& surface, double u, double v);

// The same normal where the caller already holds the homogeneous table of
// order 1 at (u, v): table[m·2 + n] = A_(m, n) as
// non_rationalized().try_evaluate_derivatives(1, u, v, table) fills it. The
// same bits as normal(surface, u, v).
Vector3 normal(const NurbsSurface& surface, double u, double v, const Vector4 (&table)[4]);

}  // namespace vantorel::kernel::geometry
