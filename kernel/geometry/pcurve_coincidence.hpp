#pragma once
// Coincidence tests behind the straight parameter-curve search: does a 3-D
// curve run along a boundary curve of a surface, does a point lie on a curve
// or a line, and does a straight (u, v) segment reproduce a curve on a
// surface of revolution?
//
// Every tolerance is absolute and per coordinate: points are equal when
// |Δx|, |Δy| and |Δz| are each at most 1e-6, (u, v) pairs when |Δu| and |Δv|
// are. No test reports an error; "no", "not found" and "nothing" are answers
// that send the caller on to its next candidate.
//
// A B-spline or NURBS curve runs over [knot[p], knot[n]] (p its degree, n
// its number of control points); a curve
// whose first and last knots are equal is the constant curve at its first
// control point (derivative zero).
#include <optional>
#include <span>
#include <utility>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::geometry {

// A point of a 3-D curve and where a search put it in a surface's (u, v).
struct RevolutionSample {
  Point3 point;
  Point2 uv;
};

// The start and end parameters that another curve gives to the tested
// curve's start and end points; start > end when the tested curve runs
// against the other one.
using CurveSpan = std::pair<double, double>;

// The placed revolution at the surface's (u, v): the profile point at the
// profile parameter, turned right-handed by the angle about the axis through
// the origin (the stored axis as it is), then placed with the homogeneous
// divide. The angle is v with orientation set, u otherwise.
Point3 revolution_surface_point(const RevolutedCurve& surface, const Point2& uv);

// The straight (u, v) line through `a` and `b` when it reproduces every
// sample: each sample's (u, v) is dropped perpendicularly onto the line (its
// foot may lie beyond a and b) and the surface point there must equal the
// sample's point. The result runs from the first sample's foot to the last
// one's. Nothing when |b − a|² ≤ 1e-12, when there are no samples, when a
// sample is missed or when the first and last feet coincide.
std::optional<UvCurve> uv_line_through_samples(std::span<const RevolutionSample> samples,
                                               const RevolutedCurve& surface, const Point2& a,
                                               const Point2& b);

// Whether the curve lies on `other` at five evenly spaced samples (each found
// on `other` by its presearch and the passing search); then the span of the
// curve's start and end points, the end searched from the start's parameter
// first and afresh when that fails.
std::optional<CurveSpan> bspline_curve_span_on_nurbs_curve(const BsplineCurve<Point3>& curve,
                                                           const NurbsCurve<Vector4>& other);
// The same for the segment p0 → p1, sampled at 0, 0.25, 0.5, 0.75 and 1.
std::optional<CurveSpan> segment_span_on_nurbs_curve(const Line<Point3>& segment,
                                                     const NurbsCurve<Vector4>& other);

// Whether the point lies on the whole line through the segment's ends (not
// only between them); a segment of zero length contains no point.
bool line_contains_point(const Line<Point3>& segment, const Point3& point);

// Gauss–Newton on |C(t) − point|² from `start`, at most 101 steps, unclamped.
// Once a step moves by at most 1e-6 the answer is whether the point at the
// new parameter equals `point`; a zero derivative or no convergence is false.
bool bspline_curve_passes_through(const BsplineCurve<Point3>& curve, const Point3& point,
                                  double start);

// [knot[p], knot[n]], the domain, for both forms (the first and the last
// knot of a rational curve whose knot vector is too short for it).
std::pair<double, double> curve_span_range(const BsplineCurve<Point3>& curve);
std::pair<double, double> curve_span_range(const NurbsCurve<Vector4>& curve);

// Whether two points are equal within 1e-6 per coordinate (NaN never is).
bool points_match(const Point3& a, const Point3& b);

}  // namespace vantorel::kernel::geometry
