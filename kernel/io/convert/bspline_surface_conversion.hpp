#pragma once
// B-spline surfaces in the eight STEP forms (with knots, uniform,
// quasi-uniform, Bézier; each also rational) as the B-spline or rational
// B-spline import surface. Rows of the control grid run along u, positions
// within a row along v; n_u is the number of rows, n_v the length of the
// first row. Control points are multiplied by the length scale; knots and
// weights are used as read.
//
// Order of work and of refusals (the first that fails decides): the grid's
// size against kMaxStepControlPoints; the u knot vector (degrees checked,
// NotSortedVector for decreasing with-knots values); "control points list
// is empty." for a uniform form without rows; the v knot vector; the
// surface checks EmptyControlPoints, TooShortKnotVector u then v, ZeroRange,
// IrregularControlPoints; a degree implied by the knots above
// kMaxStepDegree; for the rational forms DifferentLength when the weight
// rows do not match the point rows. Every refusal is returned, the Bézier
// forms' included.
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/surface.hpp"

namespace vantorel::kernel::io::convert {

ConversionResult<geometry::step_geometry::Surface> convert_bspline_surface(
    const entities::BsplineSurfaceAny& surface);

}  // namespace vantorel::kernel::io::convert
