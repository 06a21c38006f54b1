#pragma once
// Derivative tables of a B-spline surface over a whole grid of parameters,
// for callers that sample a surface row by row: one basis table per
// parameter instead of one per point.
#include <span>

#include "kernel/geometry/bspline_surface.hpp"

namespace vantorel::kernel::geometry {

// The order-1 tables of surface.try_evaluate_derivatives at every
// (us[i], vs[j]), entry k of point (i, j) at out[(i·vs.size() + j)·4 + k]
// (out must hold them all, checked), each equal to that call's table bit for
// bit. A direction of degree 3 or more takes one basis table per parameter;
// lower degrees, constant directions and surfaces built without checks take
// the single tables point by point. The error is that of the first failing
// point in that order, and out is then left partly written.
GeometryResult<void> try_first_derivative_grid(const BsplineSurface<Point3>& surface,
                                               std::span<const double> us,
                                               std::span<const double> vs,
                                               std::span<Vector3> out);

// surface.evaluate at every (us[i], vs[j]) into out[i·vs.size() + j] (out
// must hold them all, checked), each that call's point bit for bit. Where
// the point takes the general window (a degree of 3 or more in a direction),
// the window of each parameter is found once, in the order the single calls
// would first ask for it, so a parameter that stops the operation stops it
// where they would; every other surface is evaluated point by point.
void evaluate_grid(const BsplineSurface<Point3>& surface, std::span<const double> us,
                   std::span<const double> vs, std::span<Point3> out);

}  // namespace vantorel::kernel::geometry
