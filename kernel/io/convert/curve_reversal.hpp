#pragma once
// Reversal of imported curves in place: the point set stays, the direction of
// travel turns around, the parameter range is kept. For a curve over (t0, t1)
// the point at t afterwards is the point at t0 + t1 − t before (a line and a
// polyline over their fixed ranges [0, 1] and [0, n − 1]; a B-spline over its
// first and last knot, whose knots are reflected in that range).
//
// An intersection curve reverses its leader only; a surface curve its 3-D
// curve and every parameter-space curve it carries. Surfaces are never
// touched. Nested wrappers are walked in a loop, so the depth of a file's
// nesting costs no stack.
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io::convert {

void invert(geometry::step_geometry::Curve& curve);

}  // namespace vantorel::kernel::io::convert
