#pragma once
// The display mesh of a body and its measurement. Kept apart from the
// tessellation headers so that readers of mesh buffers and mesh checks need
// nothing else.
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::meshing {

// A triangle mesh for display: f32 positions and normals (one normal per
// position), u32 triangle indices, per face the range of its indices and its
// id, per edge the range of its polyline points and its id.
struct DisplayMesh {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
  std::vector<std::array<std::uint32_t, 2>> face_ranges;  // (first index, index count)
  std::vector<std::uint32_t> face_ids;
  std::vector<float> edge_points;
  std::vector<std::array<std::uint32_t, 2>> edge_ranges;  // (first point, point count)
  std::vector<std::uint32_t> edge_ids;

  friend bool operator==(const DisplayMesh&, const DisplayMesh&) = default;
};

// An axis-aligned box; the default one is empty (+inf minimum, -inf
// maximum). A box whose minimum x exceeds its maximum x counts as empty.
struct BoundingBox {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  core::Point3 min{kInf, kInf, kInf};
  core::Point3 max{-kInf, -kInf, -kInf};

  bool empty() const { return min.x > max.x; }
  // This box grown by `other`. An empty other, or one with a coordinate that
  // is infinite or NaN, changes nothing; a NaN coordinate of this box is
  // replaced by the number on its axis, never the other way.
  BoundingBox union_with(const BoundingBox& other) const;

  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

struct MeshMassProperties {
  BoundingBox bbox;
  double volume = 0.0;  // signed: triangles wound inward give a negative volume
  double area = 0.0;
  core::Point3 centroid;

  friend bool operator==(const MeshMassProperties&, const MeshMassProperties&) = default;
};

// All meshes together: the box of every finite position and edge point, the
// volume enclosed against the origin, the triangle area, and the centroid
// (first moments over the volume; the origin for a volume of 0 or NaN).
// Triangles naming a vertex beyond the positions are passed over.
MeshMassProperties mesh_mass_properties(std::span<const DisplayMesh> meshes);

}  // namespace vantorel::kernel::meshing
