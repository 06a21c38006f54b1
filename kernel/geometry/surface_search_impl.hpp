#pragma once
// The foot-point Newton iteration of foot_point.hpp (notation there), started
// at s = 0, as the B-spline and NURBS surfaces' own nearest-parameter search
// reports it: the (u, v) found, or none (used by this folder only).
#include <cstddef>
#include <optional>
#include <utility>

#include "kernel/geometry/foot_point.hpp"

namespace vantorel::kernel::geometry::surface_search_detail {

// `derivatives(u, v)` gives the SurfaceSecondDerivatives at (u, v).
template <class Derivatives>
std::optional<Point2> newton_foot_point(Derivatives&& derivatives, const Point3& target,
                                        const Point2& start, std::size_t trials) {
  const FootPointResult result = foot_point_newton(std::forward<Derivatives>(derivatives), target,
                                                   FootPoint{start.x, start.y, 0.0}, trials);
  if (!result) return std::nullopt;
  return Point2(result->u, result->v);
}

}  // namespace vantorel::kernel::geometry::surface_search_detail
