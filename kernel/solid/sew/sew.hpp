#pragma once
// Sewing one answer of the boolean into a shell.
//
// The pieces of the two operands that meet along the intersection bring
// their own vertices and edges. Sewing merges vertices closer than tol (the
// first of a cluster stands for all of it; no point moves), drops edges that
// collapsed onto one vertex, merges edges whose 17-point samples lie within
// 10·tol of the other's curve both ways (same or reversed direction; the
// curve between two samples is looked at where a chord misses), and rebuilds
// the shell from the merged tables. Faces are never turned over.
#include <optional>
#include <vector>

#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// Faces that already close up, when nothing was imprinted, come back as they
// are. Otherwise new topology, faces in input order; a face whose every
// boundary collapsed is dropped (it would stand as an untrimmed surface).
// None when the rebuild fails.
std::optional<std::vector<topology::Face>> sew_faces(bool imprinted, const BooleanTolerances& tol,
                                                     std::vector<topology::Face> faces);

}  // namespace vantorel::kernel::solid
