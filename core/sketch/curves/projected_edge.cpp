/*
 * Finds the shortest distance from a model point to an edge in space, as the minimum over the
 * polyline's segments, or over the edge's two ends when there are fewer than two samples.
 */
#include "core/sketch/curves/projected_edge.hpp"

#include <cmath>
#include <limits>

namespace vantorel::core::sketch {

namespace {

double distance(const ModelPoint& a, const ModelPoint& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double segment_distance(const ModelPoint& p, const ModelPoint& a, const ModelPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double len2 = dx * dx + dy * dy + dz * dz;
  double t = 0.0;
  // Repeated samples leave t at 0, so the distance is taken to a and nothing is divided by zero.
  if (len2 > 0.0) {
    t = ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len2;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  }
  return distance(p, ModelPoint{a.x + t * dx, a.y + t * dy, a.z + t * dz});
}

}  // namespace

double distance_to_projected_edge(const ModelPoint& point, std::span<const ModelPoint> polyline,
                                  const ModelPoint& start, const ModelPoint& end) {
  if (polyline.size() < 2) {
    const double to_start = distance(point, start);
    const double to_end = distance(point, end);
    // A NaN to_end fails the comparison, which leaves to_start.
    return to_end < to_start ? to_end : to_start;
  }
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
    const double d = segment_distance(point, polyline[i], polyline[i + 1]);
    // NaN compares false, so such a segment is skipped.
    if (d < best) best = d;
  }
  return best;
}

}  // namespace vantorel::core::sketch
