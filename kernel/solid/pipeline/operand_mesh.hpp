#pragma once
// The boolean's tessellation of one operand: fixed options, the given chord
// tolerance, and one retry pass when faces were left without a mesh.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// No normal-angle limit, no size tolerance, the chord tolerance `tol`.
mesh::TessellationOptions boolean_tessellation_options(double tol);

// Faces whose mesh slot is empty, each slot read under its lock.
std::size_t count_faces_without_mesh(std::span<const topology::MeshedFace> faces);

using TessellationPass = std::function<topology::MeshedShell(
    std::span<const topology::Face>, const mesh::TessellationOptions&)>;

// One meshed face per input face, in order. The retry runs only when the
// first pass left a face without a mesh and wins only with strictly fewer
// such faces. A tolerance below 1e-6 stops inside the tessellation.
std::vector<topology::MeshedFace> tessellate_operand(const double& tol,
                                                     std::span<const topology::Face> faces);
// The same with the two passes given (tests).
std::vector<topology::MeshedFace> tessellate_operand_with(const double& tol,
                                                          std::span<const topology::Face> faces,
                                                          const TessellationPass& first,
                                                          const TessellationPass& retry);

}  // namespace vantorel::kernel::solid
