#pragma once
// A fixed pseudo-random unit direction for a point: where a ray or a sweep
// axis must depend on the data alone (the collision sweep, the booleans'
// inside tests). With (α, β) = geometry::point_hash_pair(p), θ = 2π·α,
// z = 2β − 1 and r = √(1 − z²), the direction is (r·cos θ, r·sin θ, z).
// Equal input gives the same direction on every run.
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::mesh {

core::Vector3 hash_direction(const core::Point3& p);

}  // namespace vantorel::kernel::mesh
