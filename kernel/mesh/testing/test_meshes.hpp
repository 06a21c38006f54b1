#pragma once
// Small meshes shared by the mesh tests (included by *_test.cpp only).
#include <array>
#include <optional>
#include <ostream>
#include <vector>

#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::mesh {

// Readable failure messages in the tests.
inline void PrintTo(const StandardVertex& v, std::ostream* os) { *os << debug_text(v); }

}  // namespace vantorel::kernel::mesh

namespace vantorel::kernel::mesh::testing {

inline StandardVertex sv(std::size_t pos, std::optional<std::size_t> uv = std::nullopt,
                         std::optional<std::size_t> nor = std::nullopt) {
  return {pos, uv, nor};
}

enum class CubeFaces { kTriangles, kQuads, kPolygons };

// The cube [0, s]³ + offset, corner i at (i & 1, i & 2, i & 4) · s, every
// face counter-clockwise seen from outside. Position indices only.
inline PolygonMesh cube_mesh(CubeFaces kind, double s = 1.0,
                             core::Vector3 offset = core::Vector3(0, 0, 0)) {
  PolygonMesh m;
  for (int i = 0; i < 8; ++i)
    m.positions.push_back(core::Point3((i & 1) * s, ((i >> 1) & 1) * s, ((i >> 2) & 1) * s) +
                          offset);
  const std::array<std::array<std::size_t, 4>, 6> sides = {
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  for (const auto& q : sides) {
    switch (kind) {
      case CubeFaces::kTriangles:
        m.tri_faces.push_back({sv(q[0]), sv(q[1]), sv(q[2])});
        m.tri_faces.push_back({sv(q[0]), sv(q[2]), sv(q[3])});
        break;
      case CubeFaces::kQuads:
        m.quad_faces.push_back({sv(q[0]), sv(q[1]), sv(q[2]), sv(q[3])});
        break;
      case CubeFaces::kPolygons:
        m.other_faces.push_back({sv(q[0]), sv(q[1]), sv(q[2]), sv(q[3])});
        break;
    }
  }
  return m;
}

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), outward; volume 1/6.
inline PolygonMesh tetra_mesh() {
  PolygonMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m.tri_faces = {
      {sv(0), sv(2), sv(1)}, {sv(0), sv(1), sv(3)}, {sv(0), sv(3), sv(2)}, {sv(1), sv(2), sv(3)}};
  return m;
}

}  // namespace vantorel::kernel::mesh::testing
