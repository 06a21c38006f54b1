#pragma once
// The last step of an accepted boolean: the result solid becomes the body
// handed out. Its topology is copied, the edges where the operands met get
// exact lines and arcs where they are such (computed in parallel, stored
// afterwards on the calling thread), and the copy is wrapped as an exact
// solid with a fresh id allocator and no attributes. Under the ladder trace
// one line "ADAPTER exact_seams <s.sss>s" is written.
#include <span>

#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// 1e-6 × max(1, diagonal of the shells' box); 1e-6 without a box.
double seam_tolerance(std::span<const topology::Shell> shells);

// Never fails: an edge that is not recognised keeps its copied curve. A
// raised cancellation unwinds to the caller's guard.
api::ShapeHandle exact_seams(topology::Solid solid);

// The copy with exact seams alone, not yet a body: the ladder finishes a
// result before measuring it, so the faces its volume check meshes are the
// very faces of the body handed out and the next boolean on that body finds
// their meshes remembered. A face none of whose edges changes keeps the
// values of every geometry it holds.
topology::Solid finish_seams(const topology::Solid& solid);

// A solid that finish_seams made, as the body handed out (fresh id
// allocator, no attributes); its seams are not examined again.
api::ShapeHandle finished_seams_handle(topology::Solid finished);

}  // namespace vantorel::kernel::adapter
