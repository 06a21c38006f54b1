/*
 * Counts the walk's triangles from the face sizes alone, then collects them into a list reserved
 * to that length.
 */
#include "kernel/mesh/triangle_walk.hpp"

namespace vantorel::kernel::mesh {

std::size_t triangle_count(const PolygonMesh& mesh) {
  std::size_t count = mesh.tri_faces.size() + 2 * mesh.quad_faces.size();
  // Sizes are unsigned: without the guard a one-corner polygon would wrap the count.
  for (const auto& p : mesh.other_faces)
    if (p.size() >= 3) count += p.size() - 2;
  return count;
}

std::vector<TriangleCorners> triangle_list(const PolygonMesh& mesh) {
  std::vector<TriangleCorners> list;
  list.reserve(triangle_count(mesh));
  for_each_triangle(mesh, [&](const TriangleCorners& t) { list.push_back(t); });
  return list;
}

}  // namespace vantorel::kernel::mesh
