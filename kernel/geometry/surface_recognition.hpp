#pragma once
// Which model surfaces are, exactly and whatever their stored kind, a plane,
// an extrusion or a sphere.
#include <optional>

#include "kernel/geometry/analytic_surface.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// Plane: itself. B-spline: the plane through its control points (within
// 1e-6), oriented by the sum of S_u × S_v at the 25 cell centres of a 5 × 5
// split of its knot range: (o, p, q) when the sum follows (p − o) × (q − o),
// (o, q, p) when it opposes it, nothing when it is 0 or NaN. NURBS: the
// rational recognition (plane or extrusion). Revolution with its orientation
// set: a sphere when the profile revolves about its own centre and the
// placement keeps it a sphere. Everything else, T-splines and the stored
// spheres and tori included: nothing.
std::optional<AnalyticSurface> recognize_analytic(const Surface& surface);

// The B-spline arm on its own.
std::optional<Plane> bspline_surface_plane(const BsplineSurface<Point3>& surface);

// The plane recognize_analytic gives, or none when it gives anything else or
// nothing; extrusions and spheres are never built.
std::optional<Plane> recognize_plane(const Surface& surface);

}  // namespace vantorel::kernel::geometry
