#pragma once
// How tightly a body's lines bend, from a few samples: the length of a
// sampled line and the smallest radius of the circles through consecutive
// triples of its points. Measuring meshes are chosen finer than the bends
// they must follow.
#include <limits>
#include <optional>
#include <span>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Points per edge curve whose consecutive triples give the radius estimate:
// eight spans, exact on a full circle and on every arc.
inline constexpr int kRadiusSpans = 8;

// The radius of the circle through a, b, c; infinite when they are in line.
double circumradius(const core::Point3& a, const core::Point3& b, const core::Point3& c);

// One sampled line of a body (an edge curve, or a face's parameter line
// through the middle of its surface's parameter rectangle): its length as a
// polyline through the points and the smallest radius of the circles
// through consecutive triples of them (infinite where it is straight).
struct SampledBend {
  double length = 0.0;
  double radius = std::numeric_limits<double>::infinity();
};
SampledBend sampled_bend(std::span<const core::Point3> points);

// The sampled line of an edge's curve at kRadiusSpans spans; none for a
// straight or unbounded one.
std::optional<SampledBend> edge_bend(const topology::Edge& edge);

// The smallest radius of the bends of every edge of the shells (each edge
// sampled once); infinite where every edge is straight.
double smallest_edge_radius(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
