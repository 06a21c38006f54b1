#pragma once
// STEP B-spline curves in their four knot forms, plain or rational, as
// imported curves in space and as parameter-space curves of pcurves.
//
// Knots by form: with knots, the values expanded by their multiplicities
// and a range of at most 1e-6 stretched to [0, 1]; Bézier, quasi-uniform
// and uniform from the degree and the control-point count (the degree is
// read only by these three). Then BsplineCurve::try_new (EmptyControlPoints,
// TooShortKnotVector, ZeroRange) and, for the rational form, a weight per
// control point (DifferentLength otherwise). Space control points carry the
// length scale; parameter-space points, knots and weights never do.
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/curve.hpp"

namespace vantorel::kernel::io::convert {

// A BsplineCurve or a NurbsCurve.
ConversionResult<geometry::step_geometry::Curve> convert_bspline_curve(
    const entities::BsplineCurveAny& curve);
ConversionResult<geometry::UvCurve> convert_uv_bspline_curve(const entities::BsplineCurveAny& curve);

}  // namespace vantorel::kernel::io::convert
