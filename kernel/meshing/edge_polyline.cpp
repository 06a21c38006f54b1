/*
 * Hands a boundary loop its own directed copy of an edge's stored points.
 */
#include "kernel/meshing/edge_polyline.hpp"

namespace vantorel::kernel::meshing {

std::vector<core::Point3> oriented_edge_polyline(const topology::MeshedEdge& edge, bool forward) {
  return edge.curve_handle().read([forward](const topology::PolylineCurve& polyline) {
    const std::vector<core::Point3>& points = polyline.points;
    // Both branches yield a new vector, so no reference to the shared points outlives the read.
    return forward ? points : std::vector<core::Point3>(points.rbegin(), points.rend());
  });
}

}  // namespace vantorel::kernel::meshing
