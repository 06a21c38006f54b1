#pragma once
// Point inversion on NURBS surfaces: the (u, v) at which a surface passes
// through a point. Unlike the foot-point search (search_nearest_parameter),
// a result here is accepted only when the surface point at it reproduces the
// point within 1e-6 in every coordinate. Not finding one is an empty result.
#include <cstddef>
#include <optional>
#include <utility>

#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// The driver: from `start` (or, without one, the nearest node of the 51 × 51
// presearch grid over the parameter range) a Gauss–Newton solve, then a
// bounded damped solve inside the parameter range; each result is accepted
// only when S(u, v) matches `point` within 1e-6 per coordinate.
std::optional<Point2> search_parameter(const NurbsSurface& surface, const Point3& point,
                                       std::optional<Point2> start, std::size_t trials);

// Unconstrained Gauss–Newton iteration on S(u, v) = point, at most
// trials + 1 steps; found when both parameters move by at most 1e-6. An
// exactly singular Gram matrix gives nothing. Neither clamped nor checked
// against the parameter range.
std::optional<Point2> search_parameter_newton(const NurbsSurface& surface, const Point3& point,
                                              const Point2& start, std::size_t trials);

// Levenberg–Marquardt minimisation of |S(u, v) − point|² inside the box
// [u_min, u_max] × [v_min, v_max], stepping off saddles along the direction
// of negative curvature; at most 4·max(trials, 1) steps. Returns the local
// minimum it reaches (which may miss the point: callers test the distance).
// Infinite bounds, a non-finite start and non-finite values on the way give
// nothing; a reversed or NaN box stops the operation with "min > max, or
// either was NaN. min = …, max = …" (u checked first).
std::optional<Point2> search_parameter_bounded(const NurbsSurface& surface, const Point3& point,
                                               const Point2& start, double u_min, double u_max,
                                               double v_min, double v_max, std::size_t trials);

// One Gauss–Newton step from (u, v), whose surface point is `current`,
// towards `target`: the new surface point and the new (u, v), unclamped.
// Nothing when the Gram matrix at (u, v) is exactly singular.
std::optional<std::pair<Point3, Point2>> step_toward(const NurbsSurface& surface, const Point2& uv,
                                                     const Point3& current, const Point3& target);

}  // namespace vantorel::kernel::geometry
