#pragma once
// The kernel's process-wide caches of meshing work (face meshes, boundary
// polylines and projected wires, remembered triangulations) and of the
// nearest-point presearch on spline surfaces (their sampled grids): keyed by
// geometry, shared by every open model, and bounded, but held until
// something pushes them out.

#include <cstdint>

namespace vantorel::kernel::adapter {

// Drops every entry of those caches. Meant for the moment no model is open
// any more: nothing left can meet those meshes again before it is opened
// anew, and a long session leaves them at their full budget.
void release_shared_caches();

// Keeps of the meshing caches about what the meshes of `open_faces` faces take,
// the most recently used first, and drops the rest. Meant for a pause in
// the work while only parts are open, their current faces counted: a
// session of many edits fills the caches with the meshes of revisions long
// replaced, while the next edit meets mostly the faces of the current one.
void rest_shared_caches(std::uint64_t open_faces);

}  // namespace vantorel::kernel::adapter
