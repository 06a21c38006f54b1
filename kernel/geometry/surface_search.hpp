#pragma once
// Nearest-point search on model surfaces: the (u, v) of a foot point of a
// point P (P − S(u, v) along the surface normal), found near a start value.
// The point need not lie on the surface, and the answer is a local foot
// point, not necessarily the globally nearest one.
//
// Every kind but the plane ends with the foot-point iteration (foot_point.hpp)
// from a start value; the start is the hint when one is given, else:
//   Plane        no iteration: the orthogonal projection, hint and trials unused
//   B-spline     the nearest node of a 51 × 51 grid over the knot ranges
//   NURBS        NurbsSurface::nearest_parameter_presearch (the same grid)
//   revolution   the fast path first (revolution_nearest.hpp); then the
//                nearest of 101 × 101 samples over the profile's range and
//                [0, 2π]; when the iteration fails, the start itself if its
//                point matches P within 1e-6 per coordinate
//   T-spline     the nearest node of a 101 × 101 grid over [0, 1]²
//   sphere/torus closed-form angles of P in the entity frame, moved by whole
//                turns toward the hint
// Grids keep the first of equally near nodes (u outer) and start from (0, 0).
//
// A hint (or start) is always read in the surface's own (u, v) order: for a
// placed kind with orientation false its components reach the entity
// exchanged, as the entity's (v, u). Searching with a hint is the
// required-start form of the search.
#include <cstddef>
#include <optional>

#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// The foot point's (u, v), or nothing when the iteration fails, when P lies on
// the axis or the core circle of a ring torus, or (revolution) when the
// fall-back point misses P. Stops: a placed sphere or torus whose transform
// has no inverse; a plane whose frame is singular; a revolution of an open
// profile ("Parameter range is unbounded."); a spline surface searched
// without a hint whose grid does not fit its knot vectors.
std::optional<Point2> nearest_parameter(const Surface& surface, const Point3& point,
                                        std::optional<Point2> hint, std::size_t trials);

// nearest_parameter(surface, point, seed, trials) on a rational surface,
// the same answer, which also gives the surface point at the seed: the
// iteration's first step evaluates it there, and it is surface.evaluate(seed)
// bit for bit (the homogeneous table's point is the point evaluation's).
std::optional<Point2> nearest_parameter_from(const NurbsSurface& surface, const Point3& point,
                                             const Point2& seed, std::size_t trials,
                                             Point3& at_seed);

// (u, v, w) of P − o = u·(p − o) + v·(q − o) + w·n̂, n̂ the unit normal: the
// plane coordinates and the signed distance. Non-finite for a plane whose
// edges are parallel; stops when the frame matrix has determinant exactly 0.
core::Vector3 plane_coordinates(const Plane& plane, const Point3& point);

// A whole number of turns added to `angle` to bring it nearest `reference`
// (halves away from zero).
double turned_toward(double angle, double reference);

struct TorusAngles {
  Point2 angles;    // (φ, ψ) in the torus's own order
  double distance;  // of the point from the tube surface
};

// The nearest point of a torus to a point in its own frame, in closed form:
// the near or the far tube circle of the point's meridian, the near one on a
// tie; on the axis φ is the hint's first component (0 without one). With a
// hint (entity order) both angles move by whole turns toward it.
TorusAngles angle_parameter_near(const Torus& torus, const Point3& local,
                                 std::optional<Point2> hint);

// The torus branch of nearest_parameter.
std::optional<Point2> torus_nearest_parameter(const ToroidalSurface& surface, const Point3& point,
                                              std::optional<Point2> hint, std::size_t trials);

// The start grids of the spline kinds.
Point2 bspline_nearest_presearch(const BsplineSurface<Point3>& surface, const Point3& point);
Point2 tspline_nearest_presearch(const TsplineSurface& surface, const Point3& point);

// The foot-point iteration on a T-spline surface.
std::optional<Point2> tspline_search_nearest_parameter(const TsplineSurface& surface,
                                                       const Point3& point, const Point2& start,
                                                       std::size_t trials);

}  // namespace vantorel::kernel::geometry
