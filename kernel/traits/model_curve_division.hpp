#pragma once
// Division of the model's curves (edges, intersection polylines, revolved
// profiles) into polylines, with the adaptive division of curve_division.hpp.
//
// By kind: a Line gives its two end samples whatever the tolerance; a
// degree-1 BsplineCurve divided over its own range (both ends within 1e-6 of
// knot[1] and knot[n]) gives its knots knot[1] … knot[n] and its control
// points as they are, whatever the tolerance; other B-spline and rational
// curves and parameter curves (the surface's point at the UvCurve's point)
// divide adaptively and refuse a tolerance below 1e-6; an intersection curve
// gives its leader's division, leader points unchanged.
//
// With MT_PROFILE_CURVE_DIVISION set, every call (the leader's included)
// writes "trace bool model_curve_division kind=<kind> points=<n> tol=<tol>
// elapsed_ms=<ms>" to standard error; an intersection curve's kind is
// "IntersectionCurve(<the leader's kind>)" and its line follows the leader's.
#include <span>
#include <vector>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::traits {

Division<Point3> model_curve_division(const geometry::Curve& curve, double t0, double t1,
                                      double tol);

// model_curve_division at each of `tols`, in their order, bit for bit: a
// B-spline or rational curve that divides adaptively is subdivided once for
// them all (adaptive_curve_divisions), every other kind, and every call
// while the trace is on (so that each writes its line), divided at each.
std::vector<Division<Point3>> model_curve_divisions(const geometry::Curve& curve, double t0,
                                                    double t1, std::span<const double> tols);

}  // namespace vantorel::kernel::traits
