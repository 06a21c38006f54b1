#pragma once
// The domain projection steps with their collaborators handed in: the two
// point searches and the identity hash (domain_projection.cpp and its test
// only). The public functions pass the model searches, the XXH3 identity hash
// and, while the debug switch is on, the thread's statistics.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "kernel/geometry/domain_projection.hpp"

namespace vantorel::kernel::geometry::domain_projection_detail {

// (surface, point, hint, trials) → (u, v) or nothing.
using PointSearch = std::function<std::optional<Point2>(const Surface&, const Point3&,
                                                        std::optional<Point2>, std::size_t)>;

struct ProjectionSearches {
  PointSearch nearest;  // foot point of the point
  PointSearch exact;    // where the surface passes through the point
};

// `stats` null: nothing is counted.
std::optional<Point2> project_nearest_first(const ProjectionSearches& searches,
                                            const Surface& surface, const Point3& point,
                                            std::optional<Point2> hint,
                                            const ProjectionDomain& domain,
                                            ProjectionChainStats* stats);

using IdentityHashFn = std::uint64_t (*)(const Surface&);

// Equal hashes are confirmed on the identity streams; a collision falls
// through to the sampled comparison.
bool surfaces_coincide(const Surface& a, const Surface& b, IdentityHashFn hash);

}  // namespace vantorel::kernel::geometry::domain_projection_detail
