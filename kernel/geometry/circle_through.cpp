/*
 * Finds the circle through three points in space from two edges leaving a.
 */
#include "kernel/geometry/circle_through.hpp"

#include <cmath>

namespace vantorel::kernel::geometry {

std::optional<PointsCircle> circle_through(const core::Point3& a, const core::Point3& b,
                                           const core::Point3& c) {
  const core::Vector3 u = b - a, v = c - a;
  const core::Vector3 m = core::cross(u, v);
  const double mm = core::dot(m, m);
  // Coincident or collinear points give zero; the negated test also rejects NaN.
  if (!(mm > 0.0) || !std::isfinite(mm)) return std::nullopt;
  // With u=(2,0,0), v=(0,2,0), mm is 16 and the offset from a is (32,32,0)/32 = (1,1,0).
  const core::Point3 centre =
      a + (core::dot(u, u) * core::cross(v, m) + core::dot(v, v) * core::cross(m, u)) / (2.0 * mm);
  // Swapping b and c flips the unit normal.
  return PointsCircle{centre, m / std::sqrt(mm), core::magnitude(a - centre), mm};
}

}  // namespace vantorel::kernel::geometry
