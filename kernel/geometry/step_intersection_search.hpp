#pragma once
// The intersection searches of intersection_curve.hpp for imported
// surfaces: starts without a hint come from the imported surface's own
// nearest-point search; every caller of the kernel passes 100 trials.
#include <cstddef>
#include <optional>

#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry {

std::optional<IntersectionPoint> intersection_point_in_plane(
    const step_geometry::Surface& surface0, std::optional<Point2> hint0,
    const step_geometry::Surface& surface1, std::optional<Point2> hint1, const Point3& point,
    const Vector3& direction, std::size_t trials);
std::optional<IntersectionPoint> nearest_intersection_point(
    const step_geometry::Surface& surface0, const step_geometry::Surface& surface1,
    const Point3& point, std::size_t trials, std::optional<Point2> hint0 = std::nullopt,
    std::optional<Point2> hint1 = std::nullopt);

}  // namespace vantorel::kernel::geometry
