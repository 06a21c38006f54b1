#pragma once
// The box a body is shown and answered with: the smallest axis-aligned box
// holding its faces, to the extent of a measuring tolerance. The size box of
// bounding_box.hpp (vertices and 17 points an edge) stays what the adapter's
// thresholds scale with; it misses every extreme that lies inside a face
// (the poles and equator of a ball) or between two samples of an edge.
#include <optional>
#include <span>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The box of every vertex, of each distinct edge's extremes along the three
// axes (refined from the edge's curve between its samples) and of the
// extremes inside each curved face that lie on the face: found in closed
// form on spheres, tori and surfaces of revolution (cylinders, cones),
// refined by Newton steps on spline surfaces from their mesh's extreme
// points. None when no point is finite.
std::optional<BoundingBox> enclosing_box(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
