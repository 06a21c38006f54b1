#pragma once
// Splitting a curve of a surface's (u, v) parameter plane.
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::geometry {

// The curve keeps its part before t; the part after t is returned as a
// UvCurve of the same kind, and the two meet at the point of t.
//   Line       split at start + t·(end − start), t not clamped.
//   Polyline   t < 0: everything is returned and the curve is left empty;
//              t beyond the last point (or NaN): the curve stays whole and
//              an empty polyline is returned; at a vertex (within 1e-6) the
//              vertex ends one part and starts the other; else the point
//              on the segment is added to both.
//   Conic      the range (t0, t1) becomes (t0, t) and (t, t1); a reversed
//              conic (orientation false) splits at its own parameter
//              s = t0 + t1 − t into (s, t1) kept and (t0, s) returned.
//   B-spline   BsplineCurve::cut, on homogeneous points for the rational kind.
UvCurve split_off(UvCurve& curve, double t);

}  // namespace vantorel::kernel::geometry
