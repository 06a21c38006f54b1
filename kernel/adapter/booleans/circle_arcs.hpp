#pragma once
// Exact circular arcs as rational curves, for the edges the boolean builds
// or recognises.
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The arc about `centre` that starts at centre + x (angle 0) and turns by
// `sweep` towards centre + y (a negative sweep turns the other way), x and y
// perpendicular and of the radius' length. Its first point is `start`
// exactly (the caller's vertex point, which centre + x only approximates).
topology::Curve placed_arc(const core::Point3& start, const core::Point3& centre,
                           const core::Vector3& x, const core::Vector3& y, double sweep);

// A new edge from `start` to `end` (different vertices) along the circle
// through `transit`, passing it; none when the three points lie on a line
// or the circle is not finite.
std::optional<topology::Edge> circle_arc_edge(const topology::Vertex& start,
                                              const topology::Vertex& end,
                                              const core::Point3& transit);

}  // namespace vantorel::kernel::adapter
