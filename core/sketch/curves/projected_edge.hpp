#pragma once
// How far a model point lies from one model edge, as the edge listing gives
// it: along its sampled polyline, or from its two ends when it has no
// polyline. A projected sketch entity finds its edge again as the nearest
// one to its recorded model point.
#include <span>

#include "kernel/core/vector_math.hpp"

namespace vantorel::core::sketch {

using ModelPoint = kernel::core::Point3;

// ≥ 0; +∞ when every segment distance is NaN.
double distance_to_projected_edge(const ModelPoint& point, std::span<const ModelPoint> polyline,
                                  const ModelPoint& start, const ModelPoint& end);

}  // namespace vantorel::core::sketch
