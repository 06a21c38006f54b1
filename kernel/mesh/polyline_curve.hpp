#pragma once
// Polylines of curves in a surface's (u, v) parameter plane (UvCurve), with
// the divisions of kernel/traits/curve_division.hpp.
//
// try_uv_curve_division divides over a given range and reports what it
// cannot do as nothing: lines, polylines and B-spline kinds below the
// division tolerance 1e-6, placed conics whose local tolerance (after the
// placement's scale) is below it or whose placement has dependent columns.
//
// uv_curve_division divides a whole UvCurve over its parameter_range() and
// keeps only the points. A polyline or B-spline kind whose test points (the
// vertices, the control points, or the rational control points divided by
// their weight) all lie within max(tol, 1e-6) of the chord from the start to
// the end point gives just those two points; a rational control point with
// |w| ≤ machine epsilon or a non-finite quotient skips that shortcut. It
// stops where the division does ("tolerance must be no less than 1e-6",
// "transform matrix must be invertible!", the index text for polyline
// ranges past the last vertex).
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::mesh {

std::optional<traits::Division<core::Point2>> try_uv_curve_division(const geometry::UvCurve& curve,
                                                                    double a, double b, double tol);

std::vector<core::Point2> uv_curve_division(const geometry::UvCurve& curve, double tol);

}  // namespace vantorel::kernel::mesh
