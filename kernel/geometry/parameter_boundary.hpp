#pragma once
// The exact (u, v) image of a straight edge: whether a segment lies on a
// surface as a straight line of the surface's parameter domain.
//
// Only shapes whose straight (u, v) lines are recognisable without a
// general search are tried: planes, flat bilinear patches (polynomial and
// rational), linear extrusions of a rational profile along the segment, and
// surfaces of revolution (a ruling of a cylinder or cone, a boundary of the
// exact rational form). Every candidate (u, v) is mapped back through the
// surface and compared with the segment (1e-6 per coordinate) before it is
// accepted, so an answer is exact. The B-spline and NURBS curve siblings are
// straight_pcurve_of_bspline_curve / straight_pcurve_of_nurbs_curve
// (straight_pcurve.hpp).
#include <optional>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// A ParameterCurve whose UvCurve is the Line from the (u, v) of the
// segment's start to that of its end, on a copy of `surface`; nothing when
// the segment leaves the surface, its image is not straight, or the surface
// is a sphere, torus or T-spline (never recognised). Reads only.
std::optional<ParameterCurve> line_parameter_boundary(const Line<Point3>& line,
                                                      const Surface& surface);

}  // namespace vantorel::kernel::geometry
