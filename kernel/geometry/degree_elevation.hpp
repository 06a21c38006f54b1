#pragma once
// Degree raising of B-spline curves, and the end clamping it starts from.
//
// Both keep the curve's shape over its knot range and work on every
// control-point type; homogeneous control points (Vector3, Vector4) are
// raised as plain vectors, so the weights are raised with the same
// arithmetic and the rational curve keeps its shape too.
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/control_point.hpp"

namespace vantorel::kernel::geometry {

// Inserts the first knot value until at least degree + 1 knots equal it,
// then the last knot value likewise (Boehm insertion, degree unchanged).
// A run that is already long enough is left as it is. Runs are counted by
// exact equality, as the cut at a knot counts them.
template <ControlPoint P>
void clamp_ends(BsplineCurve<P>& curve);

// Degree p becomes p + 1, the shape and the parameter range stay. The result
// is a clamped chain of Bézier pieces: every interior distinct knot value
// has multiplicity p + 2 and the common end point of two neighbouring pieces
// is held twice. Distinct knots count as distinct however close they lie.
// Returns the curve for chaining.
template <ControlPoint P>
BsplineCurve<P>& raise_degree(BsplineCurve<P>& curve);

extern template void clamp_ends(BsplineCurve<Point2>&);
extern template void clamp_ends(BsplineCurve<Point3>&);
extern template void clamp_ends(BsplineCurve<Vector2>&);
extern template void clamp_ends(BsplineCurve<Vector3>&);
extern template void clamp_ends(BsplineCurve<Vector4>&);
extern template BsplineCurve<Point2>& raise_degree(BsplineCurve<Point2>&);
extern template BsplineCurve<Point3>& raise_degree(BsplineCurve<Point3>&);
extern template BsplineCurve<Vector2>& raise_degree(BsplineCurve<Vector2>&);
extern template BsplineCurve<Vector3>& raise_degree(BsplineCurve<Vector3>&);
extern template BsplineCurve<Vector4>& raise_degree(BsplineCurve<Vector4>&);

}  // namespace vantorel::kernel::geometry
