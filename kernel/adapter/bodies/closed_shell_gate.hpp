#pragma once
// The gate through which an imported shell becomes an editable exact solid:
// its faces must close up (every edge used by exactly two faces, in
// opposite directions) and every face must mesh. A shell that passes comes
// back with its faces prepared for editing, one per input face and in
// order; the caller wraps them into a Shell, checks it as a solid shell,
// orients the solid outward and runs the validity check.
//
// Refusals (kind Invalid, no advice):
//   "not a closed solid (<why>); only closed solids can be edited", where
//   <why> counts the open, inconsistently oriented and overused edges and
//   names the faces involved;
//   "<n> face(s) cannot be tessellated by the modeling kernel".
// A raised cancel flag unwinds from the tessellation to the caller's guard.
#include <functional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The preparation of a closed shell's faces for editing (outer boundaries
// first, surfaces brought into their exact forms), one output face per
// input face. The import passes normalize_face_surfaces
// (import/face_normalisation.hpp); an empty function returns the faces as
// they are.
using FacePreparation =
    std::function<std::vector<topology::Face>(std::span<const topology::Face> faces, double scale)>;

// `scale` is the caller's length scale; the faces are meshed at
// max(0.001 × scale, 0.001).
KernelResult<std::vector<topology::Face>> prepare_closed_shell_for_edit(
    std::span<const topology::Face> faces, double scale, const FacePreparation& prepare);

}  // namespace vantorel::kernel::adapter
