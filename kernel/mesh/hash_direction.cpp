/*
 * Turns a point's two hash values into longitude and height on the unit sphere.
 */
#include "kernel/mesh/hash_direction.hpp"

#include <cmath>
#include <numbers>

#include "kernel/geometry/point_hash.hpp"

namespace vantorel::kernel::mesh {

core::Vector3 hash_direction(const core::Point3& p) {
  const auto [alpha, beta] = geometry::point_hash_pair(p);
  const double theta = 2.0 * std::numbers::pi * alpha;
  // Height is linear in beta, so equal beta steps cover equal sphere areas.
  const double z = 2.0 * beta - 1.0;
  const double r = std::sqrt(1.0 - z * z);
  return {r * std::cos(theta), r * std::sin(theta), z};
}

}  // namespace vantorel::kernel::mesh
