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

// Whether no curved face of one operand can meet a curved face of the
// other: one side has no face that is not a plane, or every such face of
// both sides has a control net box (B-spline and NURBS surfaces; any other
// curved kind counts as meeting everything) and no box of one side meets
// (or touches) a box of the other. A surface lies inside its net's box, so
// such a pair crosses only where a plane cuts a curved face or two planes
// cross, and its decision meshes take ruled grids (TessellationOptions::
// ruled_chord_grids). The answer depends on the surfaces alone (not on
// trims, orientation or tolerance), so that whoever reads the operand
// meshes back from the face-mesh cache keys them alike.
bool curved_faces_apart(std::span<const topology::Face> faces_a,
                        std::span<const topology::Face> faces_b);
bool curved_faces_apart(std::span<const topology::Shell> shells_a,
                        std::span<const topology::Shell> shells_b);

// One meshed face per input face, in order. The retry runs only when the
// first pass left a face without a mesh and wins only with strictly fewer
// such faces. A tolerance below 1e-6 stops inside the tessellation.
// `ruled`: the options' ruled_chord_grids.
std::vector<topology::MeshedFace> tessellate_operand(const double& tol,
                                                     std::span<const topology::Face> faces,
                                                     bool ruled = false);
// The same with the two passes given (tests).
std::vector<topology::MeshedFace> tessellate_operand_with(const double& tol,
                                                          std::span<const topology::Face> faces,
                                                          const TessellationPass& first,
                                                          const TessellationPass& retry,
                                                          bool ruled = false);

}  // namespace vantorel::kernel::solid
