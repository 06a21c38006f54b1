#pragma once
// The kernel's process-wide caches of meshing work (face meshes, boundary
// polylines and projected wires, remembered triangulations): keyed by
// geometry, shared by every open model, and bounded, but held until
// something pushes them out.

namespace vantorel::kernel::adapter {

// Drops every entry of those caches. Meant for the moment no model is open
// any more: nothing left can meet those meshes again before it is opened
// anew, and a long session leaves them at their full budget.
void release_shared_caches();

}  // namespace vantorel::kernel::adapter
