#pragma once
// B-spline curves through given points, and the rational Bézier image of a
// straight segment of a NURBS surface's parameter plane.
#include <utility>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/control_point.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// The curve over `knots` that passes through every sample's point at its
// parameter: degree = knots − samples − 1, one control point per sample,
// one collocation solve per coordinate (homogeneous points interpolate their
// homogeneous coordinates). Errors: TooShortKnotVector (knots, samples)
// when samples ≥ knots; the basis-function error of a row;
// GaussianEliminationFailure for a singular system (equal parameters, or
// no samples); then the constructor's checks (ZeroRange).
template <ControlPoint P>
GeometryResult<BsplineCurve<P>> interpolate_with_knots(KnotVec knots,
                                                       std::vector<std::pair<double, P>> samples);

// The rational Bézier curve of degree n = u degree + v degree over [0, 1]
// through the homogeneous surface points at start + (i/n)·(end − start),
// i = 0 … n (the last exactly at end). Inside one knot span of each
// direction it is the surface along the segment exactly.
NurbsCurve<Vector4> uv_segment_curve(const NurbsSurface& surface, const Point2& start,
                                     const Point2& end);

extern template GeometryResult<BsplineCurve<Point2>> interpolate_with_knots(
    KnotVec, std::vector<std::pair<double, Point2>>);
extern template GeometryResult<BsplineCurve<Point3>> interpolate_with_knots(
    KnotVec, std::vector<std::pair<double, Point3>>);
extern template GeometryResult<BsplineCurve<Vector2>> interpolate_with_knots(
    KnotVec, std::vector<std::pair<double, Vector2>>);
extern template GeometryResult<BsplineCurve<Vector3>> interpolate_with_knots(
    KnotVec, std::vector<std::pair<double, Vector3>>);
extern template GeometryResult<BsplineCurve<Vector4>> interpolate_with_knots(
    KnotVec, std::vector<std::pair<double, Vector4>>);

}  // namespace vantorel::kernel::geometry
