#pragma once
// The size of a body: the axis-aligned box of its vertices and of points
// along its edges (so that a curved edge bulging beyond its ends lies
// inside). Most of the adapter's tolerances scale with its diagonal.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;

struct BoundingBox {
  Point3 min;
  Point3 max;

  double diagonal() const { return core::magnitude(max - min); }
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// The box holding `b` and, when there is one, `a`.
BoundingBox merged(const std::optional<BoundingBox>& a, const BoundingBox& b);

// count + 1 points at evenly spaced parameters of the edge's curve, both
// ends included, running the way the edge does (the curve is copied under
// its lock and reversed for an inverted edge).
std::vector<Point3> sample_edge_points(const topology::Edge& edge, std::size_t count);

// The box of every boundary vertex and of 17 points along each distinct edge
// of each shell (sampled in parallel); points with a coordinate that is not
// finite are skipped. None when no finite point was found.
std::optional<BoundingBox> shells_bounding_box(std::span<const topology::Shell> shells);

// The same box without the vertex points: the extent the edge curves give.
// A vertex that its edges' curves do not reach (a corrupted one) cannot
// stretch it.
std::optional<BoundingBox> edge_curves_bounding_box(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
