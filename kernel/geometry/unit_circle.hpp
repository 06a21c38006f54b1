#pragma once
// Exact rational B-spline forms of the unit circle and of unit circular arcs
// in the xy plane. Placed circles and arcs come from mapping the homogeneous
// control points with a 4 × 4 placement.
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::geometry {

// The most quarter-turn segments an arc may have.
inline constexpr std::size_t kMaxArcSegments = 65536;

// The full circle, degree 2, nine control points over four quarter-turn
// segments; parameters 0 and 1 are the point (1, 0).
NurbsCurve<Vector4> unit_circle();

// The arc from angle a to angle b (radians), counter-clockwise when b > a and
// clockwise when b < a, degree 2 over [0, 1], in equal segments of at most a
// quarter turn each. A one-segment arc carries the extra knots 0.25, 0.5 and
// 0.75. Angle ranges that would need more than kMaxArcSegments segments
// (beyond sixteen thousand turns, or infinite) stop the operation.
NurbsCurve<Vector4> unit_circle_arc(double a, double b);

}  // namespace vantorel::kernel::geometry
