#pragma once
// Exact B-spline forms of planes, spheres and tori, so that code written for
// B-spline and NURBS surfaces treats them alike. The results run over
// [0, 1] × [0, 1]; they do not keep the analytic surfaces' own parameters.
// A caller holding a placed surface maps the homogeneous control points with
// its transform afterwards (and swaps the axes for a cleared orientation).
#include <optional>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/sphere.hpp"
#include "kernel/geometry/torus.hpp"

namespace vantorel::kernel::geometry {

// Bilinear, knots [0, 0, 1, 1] both ways, rows [o, q] and [p, (q − o) + p]:
// the point at (u, v) is o + u·(p − o) + v·(q − o). Not validated: coincident
// or collinear points give a degenerate surface.
BsplineSurface<Point3> bspline_surface_from_plane(const Plane& plane);

// Degree 2 × 2: u runs from the pole center + (0, 0, r) through the equator
// (u = ½) to center − (0, 0, r), on knots [0, 0, 0, ½, ½, 1, 1, 1]; v runs
// once around the z axis, counter-clockwise from +x, on the unit circle's
// knots. Nothing when the radius is not finite or at most 1e-6.
std::optional<NurbsSurface> nurbs_surface_from_sphere(const Sphere& sphere);

// Degree 2 × 2 on the unit circle's knots both ways: u runs around the z axis
// counter-clockwise from +x, v around the tube from the outer equator,
// rising towards +z first. Nothing when either radius is not finite or at
// most 1e-6; a tube wider than the large radius is accepted (the surface
// then intersects itself).
std::optional<NurbsSurface> nurbs_surface_from_torus(const Torus& torus);

}  // namespace vantorel::kernel::geometry
