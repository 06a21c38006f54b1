#pragma once
// What the kernel object's release() and release_at_rest() drop: the
// kernel's process-wide stores, each keyed by geometry or by a body, shared
// by every open model, bounded, but held until something pushes them out.
// shared_caches.cpp lists every one of them, with what it holds and why it
// may go (or why it stays).

namespace vantorel::kernel::adapter {

// Drops every entry of the stores that outlive the models they were made
// for. Meant for the moment no model is open any more: nothing left can
// meet those meshes and bodies again before it is opened anew, and a long
// session leaves the stores at their full budget.
void release_shared_caches();

// Empties the face-mesh cache. Meant for a pause in the work while only
// parts are open: a session of many edits fills it with the meshes of
// revisions long replaced, and the next edit meshes its changed bodies'
// faces again no slower than it finds them there.
void rest_shared_caches();

}  // namespace vantorel::kernel::adapter
