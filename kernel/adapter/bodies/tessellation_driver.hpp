#pragma once
// The adapter's own meshing of faces, for its measurements (signed volume,
// outward orientation, the gate of editable solids, mass properties): the
// shell triangulation with fixed options and the caller's chord tolerance,
// no normal-angle limit (display meshes have their own driver).
//
// A first pass runs under a local stop guard. A cancellation always
// propagates: a raised flag unwinds right after that pass, whether the pass
// finished or was what the cancellation stopped, and no retry runs. When the
// first pass stopped or left a face without a mesh, the whole list is meshed
// again by the retry pass, outside any guard (its stops reach the caller's
// guard), and that result is returned as it is, even with faces still
// unmeshed: callers decide what an unmeshed face means.
#include <span>

#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The options of both passes: no angle limit, the fixed structuring values,
// `tolerance`, 100 search trials, `size_tolerance` (the first pass gets
// the faces' size tolerance, the retry 0) and bending grids.
mesh::TessellationOptions adapter_tessellation_options(double tolerance, double size_tolerance);

// One meshed face per input face, in input order.
meshing::MeshShell tessellate_shells(std::span<const topology::Face> faces, double tolerance);

// The same passes, each face handed to `read` (its number and its meshed
// face, on the thread that meshed it) and its mesh let go of right after:
// for a fine pass whose caller keeps only what it reads, so that a shell's
// meshes are never all held at once. None is taken from or left in the
// face mesh cache, where no other pass would meet them. When the first
// pass stops or leaves a face without a mesh, every face is meshed again by
// the retry and handed to `read` again; what the retry gives stands.
void tessellate_shells_each(std::span<const topology::Face> faces, double tolerance,
                            const meshing::FaceMeshed& read);

// tessellate_shells's meshes handed to `read` the same way, each let go of
// right after, taken from and left in the face mesh cache as that pass
// takes and leaves them: for a pass over a shell of many faces whose caller
// keeps only what it reads, where a later pass may meet the same meshes.
void tessellate_shells_read(std::span<const topology::Face> faces, double tolerance,
                            const meshing::FaceMeshed& read);

}  // namespace vantorel::kernel::adapter
