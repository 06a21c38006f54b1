#pragma once
// Loops of one face that meet at a vertex they share: an inner loop touching
// the outer one at a point, as a flat cut tangent to a round leaves them and
// as our own export writes them. A face here holds wires that share no
// vertex, so such a vertex is given one copy per fan of edges around it:
// two edges at the vertex lie in one fan when some loop of some face runs
// from one to the other through it. The loops then touch at two vertices
// in one place, as the boolean that made the face left them.
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::adapter {

// Gives every vertex that two loops of one face share a copy per fan of
// edges, each fan after the first moving to a new vertex at the same point.
// A shell whose loops share no vertex is left as it is, at the cost of one
// pass over its edge uses.
void part_touching_loops(topology::CompressedShell& shell);

}  // namespace vantorel::kernel::adapter
