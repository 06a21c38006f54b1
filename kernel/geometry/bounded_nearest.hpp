#pragma once
// The nearest point of a surface to a point, searched over the surface's whole
// parameter rectangle without a hint: the last resort of point-to-surface
// lookups, after the exact-point and the hinted nearest searches have failed.
//
//   R = [u_min, u_max] × [v_min, v_max]   the parameter rectangle
//   f(x) = |S(x) − P|²                    the squared distance at x ∈ R
//   λ                                     Levenberg–Marquardt damping
//
// A 51 × 51 grid over R gives the start (the first strictly nearest node, u
// outer); a damped Gauss–Newton iteration on f, whose components that would
// leave R at an edge are dropped (active set), refines it; where the steps
// stall, a second-order test tells a minimum from a saddle or maximum of f and
// leaves the latter along the direction of negative curvature. The answer
// always lies in R. At most 400 counted iterations.
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// None when a side of the rectangle is unbounded, a bound or the grid's best
// node is not finite, the rectangle is reversed, the start distance or a
// first-order quantity is not finite, or 400 iterations end without an answer.
std::optional<core::Point2> bounded_nearest_parameter(const Surface& surface,
                                                      const core::Point3& point);

// The same search started from `start` (moved into R) in place of the grid's
// best node: for a run of points along a curve, each searched from the foot
// of the one before. The answer is a local foot, which the grid may beat.
std::optional<core::Point2> bounded_nearest_parameter(const Surface& surface,
                                                      const core::Point3& point,
                                                      const core::Point2& start);

}  // namespace vantorel::kernel::geometry
