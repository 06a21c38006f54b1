#pragma once
// The first fallback after a failed rebuild. The rebuild refuses a wire that
// passes a vertex twice and two wires of a face sharing a vertex; the repair
// removes both causes in the index tables:
//   split_wires_at_repeated_vertices  cuts each wire at its first repeated
//     vertex into the loop between the two visits and the rest; a loop that
//     only walks out and back over the same edges (balanced per vertex pair,
//     mid points within tol) is dropped, any other loop becomes an extra
//     wire of the face (and is scanned in its turn);
//   separate_touching_boundaries  gives every wire that shares a vertex with
//     another wire of its face (union-find over the wires) a face of its own
//     on a copy of the surface; wires touching nothing stay with the face.
// Vertices, edges and stable-id lists are not changed.
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

void split_wires_at_repeated_vertices(topology::CompressedShell& shell, double tol);
void separate_touching_boundaries(topology::CompressedShell& shell);

// Both steps, in that order.
void repair_face_boundaries(topology::CompressedShell& shell, double tol);

}  // namespace vantorel::kernel::healing
