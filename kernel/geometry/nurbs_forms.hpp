#pragma once
// Exact rational B-spline (NURBS) forms of model curves and surfaces, for the
// code that works on rational geometry only (the STEP export's rational
// entities, the fillet engine's conversion, the recognition of analytic
// surfaces).
//
// Revolution (profile P with homogeneous control points (x, y, z, h), axis
// through O with unit direction A, circle template c_j = (cx, cy, cz, cw),
// the unit circle of unit_circle.hpp): profile control point i becomes row i
// of nine points. With p = (x, y, z)/h, foot F = O + ((p − O)·A)·A and
// radial D = p − F:
//   |D|² ≤ 1e-12 (p on the axis):  row_j = (x, y, z, h)·cw
//   otherwise:                     row_j = (h·(cx·D + cy·(A × D) + cz·A + cw·F), h·cw)
// so v runs once round the axis, counter-clockwise seen from the tip of A,
// starting at the profile. A weight |h| ≤ 1e-6 has no row (no form). Every
// point is then multiplied by the placement (homogeneous, weight row
// included); a cleared orientation exchanges u and v (swap_axes).
//
// The results run over the B-spline parameters (the angle direction over
// [0, 1] with the rational circle's parametrisation), not over the analytic
// surfaces' own parameters.
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// Degree 1 on the knots (0, 0, 1, 1): p0 at 0, p1 at 1, weights 1.
NurbsCurve<Vector4> nurbs_curve_from_line(const Point3& p0, const Point3& p1);
// The same knots, every control point with weight 1.
NurbsCurve<Vector4> bspline_curve_to_nurbs(const BsplineCurve<Point3>& curve);
// The same knots and grid, every control point with weight 1.
NurbsSurface bspline_surface_to_nurbs(BsplineSurface<Point3> surface);

// Every homogeneous control point multiplied by the placement (weight row
// included), then u and v exchanged when the orientation is cleared: how a
// placed surface's local form becomes its form in space.
NurbsSurface placed_nurbs_surface(NurbsSurface surface, const Matrix4& placement,
                                  bool orientation);

// Line and B-spline exactly (weights 1), NURBS as a copy, an intersection
// curve as the form of its leader (followed through nested leaders); nothing
// for a parameter curve.
std::optional<NurbsCurve<Vector4>> curve_to_nurbs(const Curve& curve);

// One row of a revolution for a homogeneous profile control point; nothing
// when |h| ≤ 1e-6. `unit_axis` must already be normalised.
std::optional<std::vector<Vector4>> revolution_row(const Vector4& profile_point,
                                                   const Point3& origin,
                                                   const Vector3& unit_axis,
                                                   const NurbsCurve<Vector4>& circle);

// The revolution of a rational profile: u = the profile's knots, v = the unit
// circle's; nothing when a profile weight is within 1e-6 of zero. Not passed
// through the surface constructor's checks (rows are regular by
// construction; a profile without control points gives no rows).
std::optional<NurbsSurface> nurbs_surface_from_revolution(const NurbsCurve<Vector4>& profile,
                                                          const Point3& origin,
                                                          const Vector3& unit_axis,
                                                          const Matrix4& placement,
                                                          bool orientation);

// The model surface of revolution: the profile's form (curve_to_nurbs), the
// stored axis normalised again, its placement and orientation.
std::optional<NurbsSurface> revolution_to_nurbs_surface(const RevolutedCurve& surface);

// Plane (bilinear), B-spline (weights 1), NURBS (a copy), revolution as
// above, sphere and torus from their exact forms (analytic_nurbs.hpp) with
// every homogeneous control point multiplied by the placement and u, v
// exchanged for a cleared orientation; nothing for a T-spline and for a
// sphere or torus whose radii are not finite or at most 1e-6.
std::optional<NurbsSurface> surface_to_nurbs(const Surface& surface);

}  // namespace vantorel::kernel::geometry
