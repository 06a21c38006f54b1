#pragma once
// The polyline of an edge in the direction in which a boundary loop uses it.
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {

// A copy of the edge's shared polyline, taken under the edge's lock (held
// for the copy only): in stored order when `forward` is set, reversed
// otherwise.
std::vector<core::Point3> oriented_edge_polyline(const topology::MeshedEdge& edge, bool forward);

}  // namespace vantorel::kernel::meshing
