#pragma once
// The curve through given points at given parameters: the interpolation
// constructor of 3-D B-spline curves that face offsetting and the shell
// rebuild fit their edge curves with.
#include <span>
#include <string>

#include "base/result.hpp"
#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::geometry {

// The B-spline curve C with C(t_i) = P_i for every pair, the parameters given
// in increasing order. Two points give the straight segment P_0 → P_1 over
// [0, 1] whatever the parameters; otherwise the degree is min(n − 1, 3) with
// averaged interior knots. Failures are "curve fit failed: <text>", <text>
// the geometry error's text ("Gaussian elimination is failed." for a singular
// system, "This knot vector consists single value." for parameters spanning
// at most 1e-6); a parameter that is not finite counts as an unsortable knot
// vector.
base::Result<BsplineCurve<Point3>, std::string> interpolate_bspline_curve(
    std::span<const double> parameters, std::span<const Point3> points);

}  // namespace vantorel::kernel::geometry
