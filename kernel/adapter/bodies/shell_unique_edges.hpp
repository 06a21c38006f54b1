#pragma once
// The body's edge numbering. Every query and edit that names edges by number
// (the edge listing, the measurement, the fillet's edge selection) counts
// them this way: shell by shell, and in each shell the distinct edges (by
// curve identity) in the order the shell walk first meets them (faces in
// order, each face's wires as the face orients them), so edge k of the
// listing is edge k of every other numbered request.
#include <span>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The first use of each distinct edge of one shell, in the order of
// shell_unique_edges: the edge where its wire holds it, and whether that
// use walks it inverted (a use on a turned-over face). For readers that
// need no copy of the edges.
struct FirstEdgeUse {
  const topology::Edge* edge;
  bool inverted;
};
std::vector<FirstEdgeUse> shell_first_edge_uses(std::span<const topology::Face> faces);

// The distinct edges of one shell in order of first use, each as walked at
// that first use (its listed direction).
std::vector<topology::Edge> shell_unique_edges(std::span<const topology::Face> faces);

// shell_unique_edges of every shell, concatenated in shell order: position k
// is edge number k of the body. An edge shared by two shells is listed in
// each.
std::vector<topology::Edge> solid_unique_edges(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
