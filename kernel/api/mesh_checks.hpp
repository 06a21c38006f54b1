#pragma once
// Guards for display meshes before they are encoded or measured: a check
// that words the first defect of a mesh, and a repair that turns non-finite
// coordinates into harmless ones (collapsed triangles and edges that draw
// nothing) so that one bad vertex cannot spoil a whole body on screen.
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::kernel::api {

using meshing::BoundingBox;
using meshing::DisplayMesh;
using meshing::mesh_mass_properties;
using meshing::MeshMassProperties;

// None for a well-formed mesh, else the sentence of its first defect, in
// this order: "positions/normals length mismatch", "index count not a
// multiple of 3", "index <i> out of range (<V> vertices)",
// "face_ids/face_ranges length mismatch", "face range exceeds index
// buffer", "edge_ids/edge_ranges length mismatch", "edge range exceeds
// point buffer". Ranges are not asked to be triangle-aligned or sorted.
std::optional<std::string> validate_display_mesh(const DisplayMesh& mesh);

struct MeshRepairReport {
  std::uint64_t bad_vertices = 0;      // positions with a non-finite coordinate
  std::uint64_t hidden_triangles = 0;  // collapsed because they used such a vertex
  std::uint64_t bad_edge_points = 0;   // edge points with a non-finite coordinate

  friend bool operator==(const MeshRepairReport&, const MeshRepairReport&) = default;
};

// Meant for a mesh that passed validation; keeps every array's length. A
// bad vertex moves to the origin with the normal (0, 0, 1) (a bad normal
// alone gets that normal uncounted); a triangle using one collapses onto its
// first good vertex; an edge with a bad point collapses onto its first good
// point (the origin when it has none).
MeshRepairReport sanitize_display_mesh(DisplayMesh& mesh);

}  // namespace vantorel::kernel::api
