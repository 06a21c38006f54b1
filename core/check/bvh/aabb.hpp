#pragma once
// The slab test of a ray against an axis-aligned box, run for every node a
// ray query visits, so it takes the reciprocal of the ray's direction
// (computed once per ray) and divides nothing.
//
// Notation: o the ray origin, inv = (1/dx, 1/dy, 1/dz) (an infinite
// component for a zero direction component), t the ray parameter. Each slab
// gives the interval [near, far] of t between its two planes; the ray meets
// the box when the intersection of the three intervals with [0, limit] is
// not empty. A 0 × ∞ product (the origin on a slab plane of a parallel ray)
// is NaN and leaves the interval as it was.
#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

struct Aabb {
  kernel::core::Point3 min;
  kernel::core::Point3 max;

  // Whether the ray can meet anything inside the box before `limit`.
  // Grazing rays are kept: the exit may fall short of the entry by a
  // relative 1e-12 and an absolute 1e-12, so that triangles lying exactly
  // in a box face are not lost to rounding.
  static bool ray_hit(const kernel::core::Point3& origin, const kernel::core::Vector3& inverse_direction,
                      const Aabb& box, double limit);

  bool operator==(const Aabb&) const = default;
};

}  // namespace vantorel::core::check
