#pragma once
// Rational B-spline forms of imported (STEP) curves and surfaces, for the
// kinds the modeling geometry lacks: placed ellipse arcs, B-spline curves and
// surfaces without weights, extruded and revolved profiles.
//
// Curves: Line and BsplineCurve with weights 1, NurbsCurve as a copy, an
// ellipse arc as the rational arc of the unit circle (unit_circle_arc over
// the conic's range) with every homogeneous control point multiplied by the
// placement, reversed (inverted knots, reversed points) for a cleared
// orientation; surface and intersection curves as the form of their space
// curve or leader. Polylines, parameter curves, hyperbolas and parabolas
// have none, nor has an arc whose range is not finite or would need more
// than kMaxArcSegments quarter turns.
//
// Surfaces: an extrusion of profile C along V has the rows (P_i, P_i + w_i·V)
// for every homogeneous profile point P_i = (x, y, z, w_i) (v = 0 the profile,
// v = 1 the profile moved by V, V not normalised); a revolution is the
// revolution of its profile's form (nurbs_forms.hpp) about its normalised
// axis under its placement. B-spline surfaces get weights 1, NURBS surfaces
// are copied. The elementary kinds have their exact forms too (a plane
// bilinear, spheres and tori placed like the revolution, none for radii that
// are not finite or at most 1e-6, cylinders and cones as revolved lines),
// although the conversion keeps the valid ones analytic.
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

std::optional<geometry::NurbsCurve<core::Vector4>> nurbs_curve_from_step(
    const geometry::step_geometry::Curve& curve);

// The extrusion's rows built with BsplineSurface::new: a profile whose own
// knot vector is too short stops the operation with the geometry error's
// text (imported profiles are checked before they get here).
// `span` (v0, v1) gives the rows (P_i + w_i·v0·V, P_i + w_i·v1·V) on the v
// knots v0, v0, v1, v1: the same surface, S(u, v) = C(u) + v·V, over that
// range; none for a span that is not finite and increasing.
std::optional<geometry::NurbsSurface> nurbs_surface_from_extrusion(
    const geometry::step_geometry::Curve& profile, const core::Vector3& direction,
    std::pair<double, double> span = {0.0, 1.0});

// The form of any imported surface, or nothing as described above.
std::optional<geometry::NurbsSurface> nurbs_surface_from_step(
    const geometry::step_geometry::Surface& surface);

}  // namespace vantorel::kernel::io
