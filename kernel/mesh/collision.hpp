#pragma once
// Where the meshes of two faces cut each other: one segment per crossing
// triangle pair, first mesh's triangle against the second's. The booleans
// link the segments into intersection polylines themselves.
//
// Both tests are scale-free: a triangle counts as degenerate when its edge
// cross product is tiny against the product of its edge lengths, not against
// a fixed length, so a part measured in micrometres finds the same crossings
// as the same part measured in metres.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::mesh {

// Two points, first end then second end.
using MeshSegment = std::pair<core::Point3, core::Point3>;

// The crossing segments of every truly crossing triangle pair, in the order
// the sweep meets the pairs. Reads positions and position indices only; an
// index beyond the positions stops the operation (KernelPanic). Coplanar
// overlaps, shared vertices and single touching points give nothing.
std::vector<MeshSegment> mesh_collision_segments(const PolygonMesh& first,
                                                 const PolygonMesh& second);

// What the collision test reads of one mesh alone (its triangle walk, the
// triangles' boxes and the grid over them), built once and shared by every
// pair the mesh is in, from any thread: what it finds on a pair's first
// question (the grid, the first side's events, which triangles are
// degenerate) is kept for the others, and nothing else in it changes after
// construction. It reads `mesh` by reference, so the mesh must outlive it.
class CollisionMesh {
 public:
  explicit CollisionMesh(const PolygonMesh& mesh);
  ~CollisionMesh();
  CollisionMesh(const CollisionMesh&) = delete;
  CollisionMesh& operator=(const CollisionMesh&) = delete;

  struct Parts;
  const Parts& parts() const { return *parts_; }

 private:
  std::unique_ptr<const Parts> parts_;
};

// mesh_collision_segments on prepared meshes: the same segments in the same
// order.
std::vector<MeshSegment> mesh_collision_segments(const CollisionMesh& first,
                                                 const CollisionMesh& second);

// The same segments in the same order by the plain sweep: the events of both
// meshes merged, each start tested against every triangle of the other
// side's active list. The reference for the pair-by-pair search the other
// forms use wherever every triangle box is finite, which finds the near
// pairs through a grid and orders their crossings as the sweep would have
// met them.
std::vector<MeshSegment> mesh_collision_segments_by_sweep(const PolygonMesh& first,
                                                          const PolygonMesh& second);

// Where the segment s0–s1 passes through the triangle p0 p1 p2, edges within
// a tiny bias included; nothing for a degenerate triangle, for a segment with
// both ends strictly on one side of the plane, or for a miss. An end exactly
// in the plane counts as lying on the side away from (p1 − p0) × (p2 − p0).
std::optional<core::Point3> segment_triangle_intersection(const core::Point3& s0,
                                                          const core::Point3& s1,
                                                          const core::Point3& p0,
                                                          const core::Point3& p1,
                                                          const core::Point3& p2);

}  // namespace vantorel::kernel::mesh
