#pragma once
// Cutting edges that run through a vertex of an open boundary (a crack where
// one side's vertex lies inside the other side's edge), so that both sides
// of the crack use the same vertices. Cuts are made at existing vertices;
// only edges present on entry are examined, against every vertex.
//
// A vertex is never a split point of an edge when it is one of the edge's
// ends, the far end of a wire neighbour of the edge, interior to the sewn
// surface (two or more used incident edges, none of them used exactly once),
// outside the edge's sample box widened by tol, farther than tol from the
// curve, within tol of either end vertex, or within the parameter clearance
// eps = |t1 − t0|·1e-8 + 1e-10 of either end of the range.
//
// MT_BOOL_DEBUG_PASS_THROUGH ("translated", "origin" or "all"), read for
// every edge, writes the edge, candidate and splits lines of edges whose mid
// point lies in the selected box.
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

void split_pass_through_edges(topology::CompressedShell& shell, double tol);

}  // namespace vantorel::kernel::healing
