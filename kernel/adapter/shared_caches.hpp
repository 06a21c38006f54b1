#pragma once
// The kernel's process-wide caches of meshing work (face meshes, boundary
// polylines and projected wires, remembered triangulations, the triangles of
// bodies a boolean classified faces against), of the nearest-point presearch
// on spline surfaces (their sampled grids), of the facts measured on shells
// (each thread's boxes and extents) and of bodies' mass properties: keyed by
// geometry, shared by every open model, and bounded, but held until
// something pushes them out.

namespace vantorel::kernel::adapter {

// Drops every entry of those caches. Meant for the moment no model is open
// any more: nothing left can meet those meshes again before it is opened
// anew, and a long session leaves them at their full budget.
void release_shared_caches();

// Empties the face-mesh cache. Meant for a pause in the work while only
// parts are open: a session of many edits fills it with the meshes of
// revisions long replaced, and the next edit meshes its changed bodies'
// faces again no slower than it finds them there.
void rest_shared_caches();

}  // namespace vantorel::kernel::adapter
