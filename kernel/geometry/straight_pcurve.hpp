#pragma once
// Exact straight images of edge curves in a surface's (u, v) plane.
//
// Many edges of a B-rep are boundary rows or columns of the spline surfaces
// they bound, profiles of surfaces of revolution at one angle, or circles of
// latitude of such surfaces. Their (u, v) image is exactly a straight
// segment; finding it spares the domain projection its point-by-point
// search. Each routine answers a ParameterCurve whose (u, v) curve is a Line
// running over [0, 1] from the image of the curve's start to the image of its
// end, on a deep copy of the target surface (a surface of revolution stays a
// revolution, never its NURBS form); or nothing, after which the caller
// projects points.
//
// On a B-spline (NURBS) surface only the four boundary curves are tried, in
// the order row 0, last row, column 0, last column; the curve must lie on the
// boundary at five samples. On a surface of revolution the boundaries of its
// exact NURBS form give candidates that are checked on the revolution itself
// (the form runs its angle with the rational circle's parameter, not by
// angle); failing that, five curve samples are located on the revolution and
// a straight line through two of them must reproduce all five.
//
// The NURBS routine keeps, per thread, the outcomes of its revolution case,
// keyed by the identity streams of curve and surface (identity_hash.hpp).
// The memo is bounded: beyond its capacity the oldest entries are dropped.
#include <cstddef>
#include <optional>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::geometry {

// Handles a BsplineSurface and a surface of revolution; nothing for every
// other kind.
std::optional<ParameterCurve> straight_pcurve_of_bspline_curve(const BsplineCurve<Point3>& curve,
                                                               const Surface& surface);

// Handles a NurbsSurface and a surface of revolution; nothing for every other
// kind.
std::optional<ParameterCurve> straight_pcurve_of_nurbs_curve(const NurbsCurve<Vector4>& curve,
                                                             const Surface& surface);

// The most outcomes one thread's memo keeps.
inline constexpr std::size_t kStraightPcurveMemoCapacity = 128;

// How many outcomes the calling thread's memo holds now.
std::size_t straight_pcurve_memo_size();

}  // namespace vantorel::kernel::geometry
