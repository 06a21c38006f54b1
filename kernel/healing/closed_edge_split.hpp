#pragma once
// The first cutting phase of the healing: an edge whose two ends are one
// vertex (index equality, not coordinates) cannot be rebuilt into topology,
// so it is cut at the middle of its parameter range into two edges, the
// middle point becoming a new vertex. expand_split_edges is the one rule by
// which a wire is rewritten after edges were cut into pieces.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

using topology::CompressedEdgeIndex;
using topology::CompressedShell;

// Edge index → the edges replacing it, in curve order (front to back).
using PieceMap = std::unordered_map<std::size_t, std::vector<std::size_t>>;

// Each use of a cut edge becomes its pieces: forward uses list them in order
// with orientation true, reversed uses in reverse order with false.
std::vector<CompressedEdgeIndex> expand_split_edges(std::vector<CompressedEdgeIndex> wire,
                                                    const PieceMap& pieces);

// Rewrites every wire of every face with expand_split_edges.
void rewrite_wires(CompressedShell& shell, const PieceMap& pieces);

// Cuts every closed edge present on entry (new vertices and edges appended
// in ascending order of the closed edges) and rewrites the wires.
void split_closed_edges(CompressedShell& shell);

}  // namespace vantorel::kernel::healing
