#pragma once
// Point inversion on B-spline and NURBS curves: the parameter at which a
// curve passes through, or comes nearest to, a point in space.
//
// Every operation has a polynomial form (BsplineCurve<Point3>) and a rational
// form (NurbsCurve<Vector4>); callers pair them, a presearch over the range
// giving the hint of a search. Nothing is clamped: a search may step outside
// the knot range, where the end pieces of the curve are extended. Not finding
// a parameter is an empty result; only a knot vector too short for its
// degree stops the operation (with the GeometryError text).
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::geometry {

// The sample t_i = (i/50)·b + (1 − i/50)·a, i = 0 … 50, whose point is
// nearest to `point`; on equal distances the earliest sample wins, and with
// no comparable distance (all NaN) the answer is a. a > b samples backwards.
double nearest_parameter_presearch(const BsplineCurve<Point3>& curve, const Point3& point, double a,
                                   double b);
double nearest_parameter_presearch(const NurbsCurve<Vector4>& curve, const Point3& point, double a,
                                   double b);

// Gauss–Newton steps on |C(t) − point|² from `hint`, at most 101. Once a
// step moves by at most 1e-6 the search ends: the new parameter when its
// point matches `point` within 1e-6 in every coordinate, else nothing. A
// zero first derivative (a constant curve) gives nothing.
std::optional<double> search_parameter(const BsplineCurve<Point3>& curve, const Point3& point,
                                       double hint);
std::optional<double> search_parameter(const NurbsCurve<Vector4>& curve, const Point3& point,
                                       double hint);

// Newton iteration on C′(t)·(C(t) − point) = 0 from `hint`, at most 31
// steps, ending when a step moves by at most 1e-6. The foot point may be far
// from `point`; that is not checked.
std::optional<double> search_nearest_parameter(const NurbsCurve<Vector4>& curve,
                                               const Point3& point, double hint);

// The parameters on `other` of this curve's start and end points, when this
// curve lies on `other` at five evenly spaced samples. The pair is not
// ordered: start > end means this curve runs against `other`. The end is
// searched from the start's parameter first (a closed curve on itself ends
// where it starts) and, when that lands outside `other`'s range, from the
// presearch. Both forms take ranges as their domains, [knot[degree],
// knot[control points]].
std::optional<std::pair<double, double>> range_on_curve(const BsplineCurve<Point3>& curve,
                                                        const BsplineCurve<Point3>& other);
std::optional<std::pair<double, double>> range_on_curve(const NurbsCurve<Vector4>& curve,
                                                        const NurbsCurve<Vector4>& other);

// start + Σ control_points[first + i]·basis[i], over as many pairs as both
// lists provide (none when `first` lies beyond the control points). With the
// window of KnotVec::basis_functions (first = its start) and a zero start it
// gives a rational curve's homogeneous point.
Vector4 weighted_control_point_sum(const Vector4& start, std::span<const Vector4> control_points,
                                   std::size_t first, std::span<const double> basis);

}  // namespace vantorel::kernel::geometry
