#pragma once
// Exact-point parameter search on model surfaces: the (u, v) at which a
// surface passes through a point that is expected to lie on it. Unlike the
// nearest-point search (surface_search.hpp), an answer stands only when the
// surface point there matches the given point within 1e-6 in every
// coordinate (a sphere: when the point lies within 1e-6 of the radius); a
// point off the surface, or a search that does not settle, gives nothing.
//
// Arms by kind:
//   Plane        closed form; the distance from the plane decides
//   B-spline,    Gauss–Newton from the hint or the 51 × 51 grid, then a
//   NURBS        bounded damped search from the same start (surface_inversion)
//   revolution   poles, then Gauss–Newton on the meridian distance in t and the
//                angle in closed form
//   T-spline     Gauss–Newton from the hint or the 101 × 101 grid
//   sphere/torus closed form, angles moved toward the hint by whole turns
// Every Newton phase takes at most trials + 1 steps. A hint is read in the
// surface's own (u, v) order; for a placed kind with orientation false its
// components reach the entity exchanged.
#include <cstddef>
#include <optional>

#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// Stops (invariant violations of the surface, not answers): a placed kind
// whose transform has no inverse, a plane frame with determinant exactly 0, a
// revolution of an open profile ("Parameter range is unbounded."), a spline
// grid that does not fit its knot vectors.
std::optional<Point2> find_parameter(const Surface& surface, const Point3& point,
                                     std::optional<Point2> hint, std::size_t trials);

// find_parameter on one plane for many points: the plane's frame is
// inverted once instead of for every point, and each answer is
// find_parameter's to the bit. A frame with determinant exactly 0 stops at
// the first point asked, as find_parameter would.
class PlaneParameterSearch {
 public:
  explicit PlaneParameterSearch(const Plane& plane);
  std::optional<Point2> find(const Point3& point) const;

 private:
  Point3 origin_;
  std::optional<core::Matrix3> inverse_;
};

// The arms on their own.
std::optional<Point2> revolution_find_parameter(const RevolutedCurve& surface, const Point3& point,
                                                std::optional<Point2> hint, std::size_t trials);
std::optional<Point2> torus_find_parameter(const ToroidalSurface& surface, const Point3& point,
                                           std::optional<Point2> hint);
std::optional<Point2> bspline_find_parameter(const BsplineSurface<Point3>& surface,
                                             const Point3& point, std::optional<Point2> hint,
                                             std::size_t trials);
std::optional<Point2> nurbs_find_parameter(const NurbsSurface& surface, const Point3& point,
                                           std::optional<Point2> hint, std::size_t trials);

}  // namespace vantorel::kernel::geometry
