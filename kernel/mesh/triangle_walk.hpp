#pragma once
// The walk over a polygon mesh's faces as triangles, in the one order the
// mesh analyzers and the booleans share: every stored triangle; then every
// quad (a, b, c, d) as (a, b, c) and (a, c, d); then every other polygon
// (v0 … v(n−1)) as the fan (v0, v1, v2), (v0, v2, v3), …, (v0, v(n−2), v(n−1)).
// A polygon with fewer than three corners yields nothing.
#include <array>
#include <cstddef>
#include <vector>

#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::mesh {

using TriangleCorners = std::array<StandardVertex, 3>;

// The walk's exact length: triangles + 2 × quads + Σ (n − 2) over the
// polygons with n ≥ 3 corners.
std::size_t triangle_count(const PolygonMesh& mesh);

// Calls fn(const TriangleCorners&) for every triangle of the walk, in order.
template <class Fn>
void for_each_triangle(const PolygonMesh& mesh, Fn&& fn) {
  for (const auto& t : mesh.tri_faces) fn(t);
  for (const auto& q : mesh.quad_faces) {
    fn(TriangleCorners{q[0], q[1], q[2]});
    fn(TriangleCorners{q[0], q[2], q[3]});
  }
  for (const auto& p : mesh.other_faces)
    for (std::size_t k = 1; k + 1 < p.size(); ++k) fn(TriangleCorners{p[0], p[k], p[k + 1]});
}

// The walk collected into a list; a triangle's index is its place in it.
std::vector<TriangleCorners> triangle_list(const PolygonMesh& mesh);

}  // namespace vantorel::kernel::mesh
