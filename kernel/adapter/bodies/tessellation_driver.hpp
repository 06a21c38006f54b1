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

}  // namespace vantorel::kernel::adapter
