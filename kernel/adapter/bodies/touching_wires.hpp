#pragma once
// Faces whose wires touch: a vertex of one wire lying inside an edge of
// another wire of the same face, as a flat cut tangent to a turned shaft
// leaves the flange's inner circle touching the flat's edge at the tangent
// point. Held in memory so, the face is sound (its wires share no vertex,
// which the faces' own invariant asks), but an exchange file whose loops
// meet without a common vertex is read by other systems as loops crossing
// each other. For writing, such an edge is cut at that very vertex, in every
// face that uses it, so that the loops meet at a vertex they share.
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// A copy of `solid` with every edge that a vertex of another wire of one of
// its faces lies inside (within `tol` of its curve, farther than `tol` from
// both its ends) cut at that vertex, each piece on its own part of the
// curve; the solid itself (sharing every handle) where no edge is. An edge
// whose curve will not give the vertex's parameter is left whole.
topology::Solid touching_wires_shared(const topology::Solid& solid, double tol);

}  // namespace vantorel::kernel::adapter
