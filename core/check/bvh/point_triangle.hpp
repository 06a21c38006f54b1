#pragma once
// The point of a triangle nearest to a given point, by Voronoi regions:
// the vertex and edge regions in a fixed order, then the interior. A
// degenerate triangle whose barycentric denominator is exactly 0 answers a.
#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

kernel::core::Point3 point_triangle_query(const kernel::core::Point3& p, const kernel::core::Point3& a,
                                          const kernel::core::Point3& b, const kernel::core::Point3& c);

}  // namespace vantorel::core::check
