#pragma once
// Free-form faces that are really planes or cylinders. Imported bodies and
// boolean results often carry B-spline or NURBS surfaces whose used part is
// flat or round; edits, classification and offsets work far better on the
// exact surface, so this tests the part of the surface a face uses and, when
// it is a plane or a cylinder, builds that exact surface.
#include <optional>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// With s = max(scale, 1): the samples of the face's parameter box are
// fitted within 1e-7 s (and 0.05°), and every boundary point of the face
// must lie within 1e-6 s of the fitted shape. A plane comes back through
// the box's centre sample, a cylinder as a revolved line along the axis
// spanning the face's extent plus 0.1 % at each end; either one's normal at
// the centre sample points the way the replaced surface's does, so the
// face's orientation flag stays valid. None means: keep the surface (no box,
// a normal that cannot be evaluated, a sphere or nothing fitted, a boundary
// beyond the tolerance). Callers run it under a guard: a stop inside also
// means none to them.
std::optional<geometry::Surface> recognize_analytic_surface(const topology::Face& face,
                                                            double scale);

}  // namespace vantorel::kernel::adapter
