#pragma once
// Point searches on imported surfaces (step_geometry::Surface): the (u, v) at
// which a surface passes through a point (find_parameter), and the (u, v) of
// a foot point of a point anywhere in space (nearest_parameter).
//
// The kinds whose records are those of the model surfaces (plane, torus,
// B-spline, NURBS) are searched by the model searches themselves
// (exact_point.hpp, surface_search.hpp), so both families answer alike for
// the same record. Cylinders and cones are a segment revolved about an axis
// and go through the model revolution rules (revolved_line_search.hpp and
// the revolution arm of exact_point.hpp). The sphere (longitude, latitude),
// the extrusion C(u) + v·d and the revolution of an imported curve have arms
// of their own here, built on the same rules and constants.
//
// Contracts: every Newton loop takes at most trials + 1 steps; a search that
// does not settle, and (exact search) a point off the surface by more than
// 1e-6 in a coordinate, gives nothing. Results are neither clamped nor moved
// by whole periods, except that angles move by whole turns toward a hint.
// A hint is always read in the surface's own (u, v) order: for a placed kind
// with orientation false it reaches the entity exchanged, so the sphere's
// longitude follows the hint's longitude component and the angle of a
// revolution the hint's angle component, whichever position they hold.
//
// Stops (broken invariants of the surface, not answers): a placed kind whose
// transform has no inverse ("transform matrix must be invertible!"), a plane
// whose frame is singular, a revolution of an open profile, and an extrusion
// of an open profile searched without a hint ("Parameter range is
// unbounded."), a spline grid that does not fit its knot vectors.
#include <cstddef>
#include <optional>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/foot_point.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry::step_geometry {

// The exact-point search.
std::optional<Point2> find_parameter(const Surface& surface, const Point3& point,
                                     std::optional<Point2> hint, std::size_t trials);

// The nearest-point search: the foot point found near the hint, or near a
// start the kind builds itself without one.
std::optional<Point2> nearest_parameter(const Surface& surface, const Point3& point,
                                        std::optional<Point2> hint, std::size_t trials);

// The cylinder and cone arm of find_parameter.
std::optional<Point2> revolved_line_find_parameter(const Processor<RevolvedLine>& surface,
                                                   const Point3& point,
                                                   std::optional<Point2> hint, std::size_t trials);

// S and its first and second partial derivatives from the surface's own
// evaluation (placed kinds: point with the homogeneous divide, derivatives
// through the linear part).
SurfaceSecondDerivatives surface_second_derivatives(const Surface& surface, double u, double v);

// The foot-point iteration (foot_point.hpp) on the whole imported surface
// from (start, s = 0): the last step of every nearest-point arm but the
// plane's, and the refinement the boundary projection's rescues use.
FootPointResult search_foot_point(const Surface& surface, const Point3& point, const Point2& start,
                                  std::size_t trials);

}  // namespace vantorel::kernel::geometry::step_geometry
