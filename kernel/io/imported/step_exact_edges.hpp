#pragma once
// Imported edge curves that already lie on the surfaces they were written
// against. Such an edge is its own curve: the intersection of its two
// surfaces needs no point-by-point search. Recognised to a few ulps of the
// coordinates involved (far below any model tolerance), for the forms that
// other systems write for prismatic and turned parts:
//   in a plane               a line (both ends in it); a circle (centre in
//                            it, both radius vectors parallel to it)
//   on a cylinder or cone    a line along a ruling (in a half-plane through
//   of revolution            the axis, both ends on the profile); a circle
//                            about the axis at the profile's radius there
// A placement that is not a rigid motion, a profile not coplanar with its
// axis (a hyperboloid), an ellipse and every other kind are not recognised:
// the caller keeps the intersection curve.
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

bool lies_on_surface(const geometry::step_geometry::Curve& curve,
                     const geometry::step_geometry::Surface& surface);

}  // namespace vantorel::kernel::io
