#pragma once
// Points and unit normals of a model surface over a grid of parameter lines.
//
// A grid is a list of u values (nu) and one of v values (nv); node (i, j) is
// (us[i], vs[j]) with the flat index i·nv + j (u outer, v inner), the order
// the meshing stores its grids in. Every node's point and normal equal, bit
// for bit, what Surface::evaluate and geometry::normal give at that node
// alone; spline kinds only evaluate them faster, everything else is asked
// node by node.
#include <cstddef>
#include <span>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

struct Surface;

// How a grid was evaluated: nodes summed from basis windows shared along
// their lines, nodes asked one by one, and line nodes whose cross product
// was too short for the quick normal (those take the single-node rule).
struct SurfaceGridCounts {
  std::size_t line_nodes = 0;
  std::size_t single_nodes = 0;
  std::size_t normal_fallbacks = 0;
};

// Writes the point and unit normal of every node into points[i·nv + j] and
// normals[i·nv + j]; both spans must hold nu·nv entries (checked). Stops
// where the single-node calls stop.
SurfaceGridCounts evaluate_surface_grid(const Surface& surface, std::span<const double> us,
                                        std::span<const double> vs, std::span<core::Point3> points,
                                        std::span<core::Vector3> normals);

}  // namespace vantorel::kernel::geometry
