#include "kernel/adapter/shared_caches.hpp"

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"

namespace vantorel::kernel::adapter {

// The kernel's ten process-wide stores. The first six outlive the models
// they were made for and are dropped here; after a session of 2,000 edits
// of a part of 200 boxes was closed, the mass memo, the face triangles and
// the threads' shell memos alone kept 17 MB of its bodies. Every answer in
// them is worked out again when next asked, so dropping one changes no
// answer, only the time of the next ask.
void release_shared_caches() {
  // Face meshes with their boundary polylines and projected wires, keyed by
  // surface, edge curves and options (256 MiB budget): met again only by the
  // faces of a model that is open.
  meshing::clear_face_mesh_cache();
  // Remembered runs of insertions of the constrained triangulation (32 MiB,
  // 64 runs): the boundaries of faces meshed lately.
  meshing::clear_remembered_triangulations();
  // Sampled grids of the nearest-point presearch on spline surfaces (at
  // most 1,024), the process-wide store at once and each thread's last eight
  // at its next search: keyed by surface, met again only by open models.
  geometry::release_presearch_grids();
  // The triangles of the last six bodies measured on their tessellation
  // (distances, face areas): each entry holds its body.
  clear_face_triangle_cache();
  // Each pool thread's boxes, extents and control boxes of the shells it
  // measured last: each entry holds a copy of its shell, so its faces.
  release_shell_facts_memos();
  // Mass properties of the bodies measured lately: each entry holds its body.
  clear_body_mass_memo();

  // Kept, as none holds a handle on a model's bodies (so nothing of a closed
  // model stays alive through them) and each answers its keys in any model:
  //  - the seams' edge samples (booleans/exact_edges.cpp) and the edge terms
  //    of the flux volume (queries/flux_volume.cpp): points and numbers
  //    under a curve's identity bytes, within 64 MiB each, a shard starting
  //    over when full;
  //  - the shell memo (modeling/shell_memo.hpp): the last four hollowed
  //    solids as compressed records, so that a repeated request gives the
  //    identical body;
  //  - the measuring divisions of spline surfaces (traits/surface_division):
  //    filled only while a measurement's scope lives and emptied when the
  //    last scope ends, so never held at a close.
  // The other memos are a thread's scratch between the calls of one
  // operation (frames, inverses, hashed points, spare lists), small and
  // bounded.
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
