#pragma once
// Imported edge curves recognised on a face's surface: which pcurve of a
// surface curve lies on it, and the (u, v) image of a curve that lies on it
// (a copy of the image and of a surface, the fields of a parameter curve).
// Every image built here is checked by sampling against the space curve
// (1e-6 per coordinate) before it is returned.
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

// Structurally equal, or both parameter ranges bounded and the two surfaces'
// points at the same fractions (0, 0), (1, 0), (0, 1), (1, 1), (½, ½) of their
// own ranges equal within 1e-6 in every coordinate.
bool same_surface(const geometry::step_geometry::Surface& a,
                  const geometry::step_geometry::Surface& b);

// The first associated entry that has a pcurve, whose surface is the target
// (equal or the same surface) and whose pcurve, mapped through the target,
// meets the space curve at the start, middle and end of both ranges (squared
// distance ≤ 9.999999999999999e-9); null when none does. An unbounded range
// of the space curve stops with "Parameter range is unbounded.".
const geometry::step_geometry::AssociatedGeometry* find_matching_pcurve(
    const geometry::step_geometry::SurfaceCurve& curve,
    const geometry::step_geometry::Surface& target);

// The curve's image on `surface`, or none:
//   Line               on a plane only: the segment between its ends' plane
//                      parameters, checked at t = 0, ¼, ½, ¾, 1
//   Conic              conic_parameter_curve_on
//   StepParameterCurve its own pcurve and surface, when that surface is the
//                      same surface as `surface` (same_surface)
//   SurfaceCurve       the matching pcurve with its entry's surface; else, on
//                      a plane, the image of its space curve
//   IntersectionCurve  the image of its leader, when surface0 or surface1 is
//                      the same surface as `surface`
//   Polyline, BsplineCurve, NurbsCurve: none.
// A plane whose frame is singular stops the operation.
std::optional<geometry::step_geometry::StepParameterCurve> parameter_curve_on(
    const geometry::step_geometry::Curve& curve, const geometry::step_geometry::Surface& surface);

// A conic's image: on a plane the same conic through plane_conic_transform;
// an ellipse on any other surface a straight (u, v) segment over [0, 1] when
// its five samples s₀ … s₄ (quarters of its range) lie on one, found by the
// exact-point search (30 trials, each sample hinted by the one before) and
// unwrapped by whole turns in the surface's periodic directions. A closed
// ellipse, whose first and last samples meet, has none.
std::optional<geometry::step_geometry::StepParameterCurve> conic_parameter_curve_on(
    const geometry::step_geometry::Conic& conic, const geometry::step_geometry::Surface& surface);

// The 3 × 3 map from a conic's own plane (z = 0 of its placement `m`) to the
// plane parameters of `plane`: columns (x′, 0), (y′, 0), (o′, 1) with o′ the
// parameters of m·(0, 0, 0, 1) and x′, y′ those of m·(1, 0, 0, 1),
// m·(0, 1, 0, 1) less o′ (points divided by w).
core::Matrix3 plane_conic_transform(const core::Matrix4& m, const geometry::Plane& plane);

}  // namespace vantorel::kernel::io
