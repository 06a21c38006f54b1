#pragma once
// Nearest-point search on a straight segment revolved about an axis under a
// placement: the cylinders and cones of imported geometry. The segment runs
// from line.p0 (t = 0) to line.p1 (t = 1); the search is that of a surface of
// revolution whose profile is the segment (revolution_nearest.hpp): the apex
// rules at the ends on the axis, the one-dimensional search in the meridian
// half-plane of the point, then always the foot-point iteration on the placed
// surface. A hint is read in the surface's own (u, v) order.
#include <cstddef>
#include <optional>

#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry {

// Nothing when either iteration fails; a singular placement stops the
// operation.
std::optional<Point2> revolved_line_nearest_parameter(
    const Processor<step_geometry::RevolvedLine>& surface, const Point3& point,
    std::optional<Point2> hint, std::size_t trials);

}  // namespace vantorel::kernel::geometry
