#pragma once
// Analyzers of the meshes the tessellation produces: the merge of a shell's
// face meshes, the enclosed volume, the signed ray-crossing count that the
// booleans' inside tests vote with, and a closure check of the surface.
// All of them only read their input; several threads may call them at once.
// A position index beyond the positions stops the operation (KernelPanic).
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/face_mesh_assembly.hpp"
#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::mesh {

// A face of a tessellated shell: its orientation flag (true when the face
// runs as its surface does) and a lockable slot whose get() copies the
// optional face mesh under the slot's lock (topology::MeshedFace is one).
template <class Face>
concept FaceWithMeshSlot = requires(const Face& face) {
  { face.orientation() } -> std::convertible_to<bool>;
  { face.surface_handle().get() } -> std::convertible_to<std::optional<PolygonMesh>>;
};

// One mesh of the faces' meshes in face order; faces without a mesh are left
// out silently, reversed faces' copies are turned inside out first. Each
// slot is locked only for its copy, one at a time. Nothing is welded.
template <class Faces>
requires FaceWithMeshSlot<std::ranges::range_value_t<Faces>> PolygonMesh
merge_face_meshes(const Faces& faces) {
  PolygonMesh merged;
  for (const auto& face : faces) {
    std::optional<PolygonMesh> copy = face.surface_handle().get();
    if (!copy) continue;
    if (!face.orientation()) turn_inside_out(*copy);
    merged.append(std::move(*copy));
  }
  return merged;
}

// The signed volume the mesh encloses (divergence theorem with the field
// (x, 0, 0), over the triangle walk); positive for a closed mesh whose faces
// run counter-clockwise seen from outside. The mesh need not be welded.
double volume(const PolygonMesh& mesh);

// Σ ±1 over the triangles the ray origin + t·direction (t > 0) passes
// through strictly inside: +1 where it leaves through the front (the side
// the counter-clockwise winding faces), −1 where it enters. For a closed,
// outward mesh: 1 from inside, 0 from outside, unless the ray meets an edge.
std::int64_t signed_crossing_count(const PolygonMesh& mesh, const core::Point3& origin,
                                   const core::Vector3& direction);

// One polygon's step of the count: `count` plus the crossings of the fan
// (v0, v(k), v(k+1)). A polygon of fewer than three corners adds nothing.
// A fan triangle nearly parallel to the ray (its determinant below 1e-6 of
// |e1|·|e2|·|direction|, so the same at every scale) is skipped.
std::int64_t polygon_signed_crossings(std::span<const core::Point3> positions,
                                      const core::Point3& origin, const core::Vector3& direction,
                                      std::int64_t count, std::span<const StandardVertex> polygon);

// polygon_signed_crossings over consecutive triangles, in order, the count
// carried from one to the next: the same sum with the triangle test inlined
// into one loop.
std::int64_t triangles_signed_crossings(std::span<const core::Point3> positions, const core::Point3& origin,
                                        const core::Vector3& direction, std::int64_t count,
                                        std::span<const std::array<StandardVertex, 3>> triangles);

// How the faces' edges pair up, with corners welded by exact coordinates
// (−0.0 and +0.0 weld; nothing else within a distance). Each face's own
// boundary edges count (not the diagonals of the triangle walk); an edge
// whose ends weld to one point is ignored.
struct MeshClosure {
  std::size_t edges = 0;               // distinct welded edges
  std::size_t open_edges = 0;          // used by one face side only
  std::size_t non_manifold_edges = 0;  // used more than twice
  std::size_t misoriented_edges = 0;   // used twice, both times the same way

  bool closed() const { return open_edges == 0 && non_manifold_edges == 0; }
  bool consistently_oriented() const { return misoriented_edges == 0 && non_manifold_edges == 0; }
};

MeshClosure mesh_closure(const PolygonMesh& mesh);

}  // namespace vantorel::kernel::mesh
