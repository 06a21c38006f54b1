#pragma once
// The shell the STEP writer writes where neighbouring planar faces of the
// model lie in one plane: each such group written as one face.
//
// A union whose operands share a flat face keeps the face split where the
// operands met: a cylinder united with a pin flush with both its ends has
// each end cap as a disc and the ring around it, bounded by the pin's circle.
// The body is the cylinder, but its file carries the circle's edges and two
// faces per cap, which other readers take as a seam to sew within their
// tolerance (one read such a body 1.4e-6 to 4.1e-6 light). The file is
// written as the body it is: the faces fused, the edges between them and the
// vertices only those edges held dropped.
//
// Two faces are fused across an edge when the edge is used exactly twice,
// once by each, in opposite directions, and both faces lie on planes with
// the same normal (within 1e-12 of a unit dot product) through the same
// points (within 1e-9 of the shell's size), with the same orientation flag:
// their stored wires then run the same way about one normal, so the group's
// remaining edge uses chain into its loops as stored. A group whose uses do
// not chain into closed loops, one use leaving each vertex, is left as its
// faces. The loop of largest area about the normal comes first.
#include <optional>

#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::io::save {

// The shell with every such group fused (faces in their order, a group at
// its first member's place; edges and vertices in their order with the
// dropped ones left out; no stable ids), or none when no faces fuse. Indices
// outside their tables leave the shell as it is.
std::optional<topology::CompressedShell> merged_coplanar_faces(
    const topology::CompressedShell& shell);

}  // namespace vantorel::kernel::io::save
