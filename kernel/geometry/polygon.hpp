#pragma once
// Whether a point of a surface's (u, v) domain lies in a closed polygon, such
// as a face's boundary loop sampled in parameter space.
#include <span>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

// True when (x, y) lies within 1e-6 of a vertex in both coordinates, within
// 1e-6 of an edge measured along the test ray, or inside by a positive signed
// count of the edges that cross the ray ahead of the point. The polygon is
// closed by the edge from its last vertex back to its first; an empty polygon
// contains nothing. A counter-clockwise polygon counts +1 around its interior
// points; a clockwise one counts -1 and so reports only its boundary, which
// callers that weight loops by their orientation rely on.
bool polygon_contains_point_2d(std::span<const core::Point2> polygon, double x, double y);

// The unit direction of the test ray from (x, y). It is a fixed hash of the
// coordinates, so a point always gets the same ray and equal input gives
// equal answers on every run.
core::Vector2 polygon_test_ray_direction(double x, double y);

}  // namespace vantorel::kernel::geometry
