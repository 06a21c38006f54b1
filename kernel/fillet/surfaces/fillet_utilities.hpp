#pragma once
// Small geometric helpers of the fillet chain code: where a fillet curve
// crosses a plane, and a curve through given points (the end and mitre
// curves of chains), and the next edge of a wire that meets a vertex. The
// axis swap that turns a reversed face's surface is NurbsSurface::swap_axes.
#include <optional>
#include <vector>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

struct PlaneCrossing {
  bool found;
  double t;  // the last iterate, also when not found
};

// A root of f(t) = (C(t) − o)·n by the secant method from t0 and
// t0 + 0.001·s: found once |f| ≤ 1e-12·(|o| + 1) at a finite t; not found
// on a flat secant (|Δf| below the smallest normal double) or after 50
// steps. n need not be a unit vector; t is not clamped to the curve's range.
PlaneCrossing curve_plane_crossing(const FilletCurve& curve, const Point3& o, const Vector3& n,
                                   double t0, double s);

// The non-rational B-spline through the points in order, at their
// normalised chord-length parameters: degree min(points − 1, 3), averaged
// interior knots, unit weights. One point gives a degree-0 curve on [0, 1].
// Nothing for no points, for points whose total chord length is zero (no
// parameters), or where the interpolation system is singular (a point
// repeated in a row).
std::optional<RationalCurve> interpolate_through_points(const std::vector<Point3>& points);

// The next edge of a wire walk that meets `vertex` (either end, by handle
// identity) and is not the edge `skip` (an edge and its inverse are one
// edge). The walk gives edges as its face walks them (inverted on a reversed
// face's back-to-front walk), and so does the result; the walk is left after
// the returned edge (at its end when none is found).
std::optional<Edge> find_wire_edge_at_vertex(WireWalk& walk, std::optional<EdgeId> skip,
                                             const Vertex& vertex);

}  // namespace vantorel::kernel::fillet
