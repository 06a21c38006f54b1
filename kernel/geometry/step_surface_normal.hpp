#pragma once
// Unit normals of imported surfaces, by the rules of the model surfaces
// (surface_normal_model.hpp): the direction of S_u × S_v as the surface is
// evaluated, the placement and orientation of placed kinds included; no test
// of the result, so degenerate points give non-finite components.
//   sphere       entity normal (cos u·cos v, sin u·cos v, sin v): u the
//                longitude, v the latitude
//   cylinder,    the segment p0 → p1 revolved over t ∈ [0, 1], with the pole
//   cone         rules at an end on the axis
//   torus        as the model torus (reversed on a spindle's inner part)
//   extrusion    C′(u) × direction, no placement
//   revolution   the revolved curve, with the pole rules
//   B-spline     S_u × S_v; NURBS as the model NURBS surface
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry::step_geometry {

// Stops with "invalid transform" for a placed kind whose transform has
// determinant exactly 0, and with "Parameter range is unbounded." for a
// revolution of an open curve.
Vector3 normal(const Surface& surface, double u, double v);

}  // namespace vantorel::kernel::geometry::step_geometry
