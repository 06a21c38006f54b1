#include "kernel/adapter/shared_caches.hpp"

#include <algorithm>

#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"

namespace vantorel::kernel::adapter {

void release_shared_caches() {
  meshing::clear_face_mesh_cache();
  meshing::clear_remembered_triangulations();
  geometry::release_presearch_grids();
}

namespace {

// What the face-mesh cache keeps per open face at a pause: a face's mesh,
// its key and the polylines, divisions and projected wires of its edges
// under the passes that meet them. A part of 1,000 boxes (6,000 faces) opens
// a third slower once the cache is held to 64 MiB (11 KiB a face) while one
// of 200 boxes (1,200 faces) edits no slower at 32 MiB (27 KiB a face); the
// first edit after a pause of a part of 200 boxes that 2,000 edits made
// takes as long with 16 KiB a face kept as with 64 (130-180 ms; 75-100 ms
// with nothing kept), while 64 KiB a face kept 48 MB more of replaced
// revisions' meshes.
constexpr std::uint64_t kRestingBytesPerFace = std::uint64_t{32} << 10;
// Kept however few faces are open: small beside the program, and enough
// for the meshes of a small part met again at its next open.
constexpr std::uint64_t kRestingFloorBytes = std::uint64_t{16} << 20;

}  // namespace

void rest_shared_caches(std::uint64_t open_faces) {
  const std::uint64_t capped = std::min<std::uint64_t>(open_faces, std::uint64_t{1} << 40);
  const std::uint64_t keep = std::max(kRestingFloorBytes, capped * kRestingBytesPerFace);
  meshing::shrink_face_mesh_cache(static_cast<std::size_t>(keep));
}

}  // namespace vantorel::kernel::adapter
