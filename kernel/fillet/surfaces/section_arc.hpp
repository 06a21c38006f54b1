#pragma once
// The section arc of a circular fillet, and the joins of a surface that was
// assembled from pieces along v.
//
// Every section arc has degree 2, the knots [0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1]
// and six homogeneous control points, so that the arcs of all sections of a
// fillet can be interpolated control point by control point.
#include <cstddef>
#include <optional>
#include <vector>

#include "kernel/fillet/geometry/fillet_curve.hpp"

namespace vantorel::kernel::fillet {

// The arc of the circle through p0, c and p1 that runs from p0 through c to
// p1. p0 and p1 are homogeneous (x·w, y·w, z·w, w); their weights stay the
// arc's end weights, so different weights give the same circle with another
// parametrisation. Sweeps above π have a negative middle weight before the
// three inner knots are inserted. Nothing when the three points are
// collinear (or coincide, or are not finite): they define no circle.
std::optional<RationalCurve> three_point_arc(const Vector4& p0, const Vector4& p1, const Point3& c);

// The v positions i (increasing) where the surface joins two pieces: the
// knot at i differs from the one before, more than the v degree knots equal
// to it start at i, and in every row the control points i − 1 and i agree
// within 1e-6 in all four coordinates. Searched over v degree + 1 ≤ i < n_v.
std::vector<std::size_t> knot_break_indices(const NurbsSurface& surface);

}  // namespace vantorel::kernel::fillet
