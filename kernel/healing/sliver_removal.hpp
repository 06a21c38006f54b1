#pragma once
// Removal of zero-area two-edge faces: a face whose only wire is two edges
// between the same two vertices lying on top of each other (within the
// sliver tolerance, both ways, at 33 samples each). The neighbour that used
// the second edge is rerouted onto the first, so the faces around the sliver
// become adjacent; the second edge stays in the list, used by no face.
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

void remove_two_edge_sliver_faces(topology::CompressedShell& shell, double tolerance);

}  // namespace vantorel::kernel::healing
