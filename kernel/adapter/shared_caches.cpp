#include "kernel/adapter/shared_caches.hpp"

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"

namespace vantorel::kernel::adapter {

// The mass memo, the face triangles and the threads' shell memos hold the
// bodies they were made for. After a session of 2,000 edits of a part of
// 200 boxes was closed, they kept 17 MB of its bodies.
void release_shared_caches() {
  meshing::clear_face_mesh_cache();
  meshing::clear_remembered_triangulations();
  geometry::release_presearch_grids();
  clear_face_triangle_cache();
  release_shell_facts_memos();
  clear_body_mass_memo();
}

// The face-mesh cache's entries are small and many, and they were made on
// every worker thread among that thread's passing blocks: the few kept at a
// pause pin the allocator pages around them. After a session of 2,000 edits
// of a part of 200 boxes the program held 80 MB more at rest for keeping
// 32 KiB a face than for keeping none. Nor did the kept meshes make the
// next edit faster: the first edit after a pause took as long without them
// (the 200 boxes, 80 cylinders, a plate of 24 or 96 holes and one more).
void rest_shared_caches() { meshing::shrink_face_mesh_cache(0); }

}  // namespace vantorel::kernel::adapter
