#pragma once
// The triangles of every face of a body, for measurements that work on the
// tessellation (distances to faces, face areas and representative points).
// Meshing a body is the expensive step, so the result is kept in a small
// process-wide cache keyed by the body object: a selector that asks for
// several things of one body tessellates it once.
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using Triangle = std::array<core::Point3, 3>;
// One list per face in face numbering (shell by shell); empty for a face
// without a mesh. Immutable once built.
using FaceTriangles = std::vector<std::vector<Triangle>>;

// The chord tolerance of the measurement meshes: 0.001 of the shells' box
// diagonal (the diagonal taken as at least 0.001), never below 0.001; 0.001
// for shells without a finite point.
double face_triangle_tolerance(std::span<const topology::Shell> shells);

// A mesh's polygons as triangles, positions only: triangles unchanged,
// quadrangles split along (c0, c2), other polygons as fans from c0. A corner
// beyond the positions stops (a fault of the mesher, for the caller's guard).
void append_mesh_triangles(const mesh::PolygonMesh& mesh, std::vector<Triangle>& out);

// The triangles of `shells`, which belong to the solid of `body`. The body
// handle is only the cache key (its object identity); a hit hands out the
// cached list without meshing. Faults of the tessellation unwind to the
// caller's guard; a cancellation too.
std::shared_ptr<const FaceTriangles> face_triangles(const api::ShapeHandle& body,
                                                    std::span<const topology::Shell> shells);

// The cache holds at most this many bodies; the oldest leaves first.
inline constexpr std::size_t kFaceTriangleCacheSize = 6;

// For tests: empties the cache (and forgets that it was broken).
void clear_face_triangle_cache();
// For tests: whether the cache holds `body`.
bool face_triangle_cache_holds(const api::ShapeHandle& body);

}  // namespace vantorel::kernel::adapter
